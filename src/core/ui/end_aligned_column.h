#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QSize>
#include <limits>

namespace ravolin {

// The sizes a box may take: each side between a least and a greatest length.
struct BoxConstraints {
    int minWidth = 0;
    int maxWidth = std::numeric_limits<int>::max();
    int minHeight = 0;
    int maxHeight = std::numeric_limits<int>::max();

    static BoxConstraints loose(const QSize& largest) { return {0, largest.width(), 0, largest.height()}; }
    static BoxConstraints tight(const QSize& size) { return {size.width(), size.width(), size.height(), size.height()}; }

    QSize constrain(const QSize& size) const;
};

// Where the column puts its children and how large it is.
struct ColumnPlacement {
    QSize size;
    QList<QPoint> offsets;
};

// Stacks children of the given sizes (laid out at widths up to the constraints'
// greatest width) top to bottom at the left edge, except the last, which goes to the
// right edge of the column. The column is as wide as its widest child within the
// constraints and as tall as its children together.
ColumnPlacement placeEndAlignedColumn(const BoxConstraints& constraints, const QList<QSize>& childSizes);

// The layout of a chat bubble's content: quoted reply, attachments and text at the
// start, the time-and-status line at the bottom right, so that a short message makes
// a narrow bubble and the time always sits in the corner. Children get their preferred
// width (up to the layout's), no spacing between them.
class EndAlignedColumn final : public QLayout {
    Q_OBJECT
public:
    explicit EndAlignedColumn(QWidget* parent = nullptr);
    ~EndAlignedColumn() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // A child's size when it may be at most maxWidth wide.
    QSize childSize(const QLayoutItem* item, int maxWidth) const;
    QSize withMargins(const QSize& size) const;

    QList<QLayoutItem*> m_items;
};

} // namespace ravolin
