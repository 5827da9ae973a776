#pragma once

#include <QMargins>
#include <QWidget>

namespace ravolin {

class ThemedText;

// A small heading above a group of rows: the title in muted capitals, then an optional
// trailing control, inside the given padding.
class SectionHeader final : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString& title, QWidget* trailing = nullptr, const QMargins& padding = QMargins(20, 16, 20, 8),
                  QWidget* parent = nullptr);

    void setTitle(const QString& title);
    ThemedText* titleLabel() const { return m_title; }

private:
    ThemedText* m_title;
};

} // namespace ravolin
