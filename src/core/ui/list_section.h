#pragma once

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace ravolin {

class CardBox;
class ThemedText;

// A titled group of rows on a card: the optional title, then the rows, stretched to
// the card's width, with a 1 px divider between rows.
class ListSection final : public QWidget {
    Q_OBJECT
public:
    explicit ListSection(const QString& title = {}, const QList<QWidget*>& rows = {}, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    int rowCount() const { return m_rowCount; }
    ThemedText* titleLabel() const { return m_title; }

private:
    CardBox* m_card;
    QVBoxLayout* m_column;
    ThemedText* m_title = nullptr;
    int m_rowCount = 0;
};

} // namespace ravolin
