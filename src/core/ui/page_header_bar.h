#pragma once

#include <QList>
#include <QWidget>

namespace ravolin {

class ThemedText;

// The header row of a page: an optional leading control, the eyebrow (small accent
// capitals) over the title (large), then the actions. At least 60 px high, 23 px below
// the top of the page.
class PageHeaderBar : public QWidget {
    Q_OBJECT
public:
    PageHeaderBar(const QString& title, const QString& eyebrow, const QList<QWidget*>& actions = {},
                  QWidget* leading = nullptr, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setEyebrow(const QString& eyebrow);
    ThemedText* titleLabel() const { return m_title; }
    ThemedText* eyebrowLabel() const { return m_eyebrow; }

private:
    ThemedText* m_title;
    ThemedText* m_eyebrow;
};

// The header at the top of a page's scrolling list: a header row without leading control.
class PageHeader final : public PageHeaderBar {
    Q_OBJECT
public:
    PageHeader(const QString& title, const QString& eyebrow, const QList<QWidget*>& actions = {}, QWidget* parent = nullptr)
        : PageHeaderBar(title, eyebrow, actions, nullptr, parent) {}
};

} // namespace ravolin
