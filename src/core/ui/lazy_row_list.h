#pragma once

#include <QAbstractScrollArea>
#include <QMap>
#include <functional>

namespace ravolin {

// A scrolling column of rows of one height, of which only those in sight exist: each is
// made by the builder when it comes into sight and dropped when it leaves, so a list of
// any length holds as many widgets as the view shows. A header, when given, scrolls away
// above the rows.
class LazyRowList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes the widget of the row at index; the list owns it.
    using RowBuilder = std::function<QWidget*(int index)>;

    explicit LazyRowList(int rowHeight, QWidget* parent = nullptr);

    // The list takes ownership of header; null: none.
    void setHeader(QWidget* header);
    // count rows made by build; the rows in sight are made again.
    void setRows(int count, RowBuilder build);
    int rowCount() const { return m_count; }
    // The rows that exist now, by index.
    const QMap<int, QWidget*>& rowsInSight() const { return m_rows; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int headerHeight() const;
    void arrange();

    int m_rowHeight;
    int m_count = 0;
    RowBuilder m_build;
    QWidget* m_header = nullptr;
    QMap<int, QWidget*> m_rows;
    bool m_arranging = false;
};

} // namespace ravolin
