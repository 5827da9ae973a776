#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace ravolin {

class CardBox;
class ThemedText;

// A titled group of a settings panel: the title in capitals, then the rows with a
// divider line between each shown row and the one before it.
class SettingsGroup final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(const QList<QWidget*>& rows = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    ThemedText* titleLabel() const { return m_title; }
    void addRow(QWidget* row);
    // Shows or hides a row of the group, and the divider that would stand before it.
    void setRowShown(QWidget* row, bool shown);
    const QList<QWidget*>& rows() const { return m_rows; }

private:
    void placeDividers();

    ThemedText* m_title;
    QVBoxLayout* m_rowColumn;
    QList<QWidget*> m_rows;
    QList<QWidget*> m_dividers;
    QList<bool> m_shown;
};

// The card of one settings section: its title (a heading) and subtitle, a divider,
// then its content: groups, and whatever else the section puts there.
class SettingsPanel final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPanel(const QString& key, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    ThemedText* titleLabel() const { return m_title; }
    ThemedText* subtitleLabel() const { return m_subtitle; }
    void addContent(QWidget* content);
    // Fixed room between two pieces of content.
    void addGap(int height);

private:
    CardBox* m_card;
    ThemedText* m_title;
    ThemedText* m_subtitle;
    QVBoxLayout* m_content;
};

} // namespace ravolin
