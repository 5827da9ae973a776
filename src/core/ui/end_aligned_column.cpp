/*
 * Stacks items downwards at the left edge, with the last one moved to the right edge.
 * placeEndAlignedColumn() is plain arithmetic on sizes; the layout class feeds it from
 * setGeometry() with the items that are not empty and applies the offsets it returns. childSize()
 * decides a child's size for both heightForWidth() and setGeometry(), so the height asked for and
 * the height used agree. A sizing rule changed in only one of them would break that.
 */
#include "core/ui/end_aligned_column.h"

#include <algorithm>

namespace ravolin {

// A greatest length below the least one gives way to the least, as std::clamp needs its bounds in
// order.
QSize BoxConstraints::constrain(const QSize& size) const {
    return {std::clamp(size.width(), minWidth, std::max(minWidth, maxWidth)),
            std::clamp(size.height(), minHeight, std::max(minHeight, maxHeight))};
}

// Children of 200 by 40 and 60 by 16 under loose limits of 300 give a column of 200 by 56, with
// offsets (0, 0) and (140, 40). A single child counts as the last and goes right.
ColumnPlacement placeEndAlignedColumn(const BoxConstraints& constraints, const QList<QSize>& childSizes) {
    int widest = 0;
    for (const QSize& child : childSizes) {
        widest = std::max(widest, child.width());
    }
    const int width = std::clamp(widest, constraints.minWidth, std::max(constraints.minWidth, constraints.maxWidth));
    ColumnPlacement placement;
    int y = 0;
    for (qsizetype i = 0; i < childSizes.size(); ++i) {
        const bool last = i == childSizes.size() - 1;
        // The last child goes to the right edge whatever the text direction.
        placement.offsets.append(QPoint(last ? width - childSizes[i].width() : 0, y));
        y += childSizes[i].height();
    }
    placement.size = constraints.constrain(QSize(width, y));
    return placement;
}

EndAlignedColumn::EndAlignedColumn(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

EndAlignedColumn::~EndAlignedColumn() {
    // The layout owns its items, so they are deleted here; takeAt() gives null once the list is
    // empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void EndAlignedColumn::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

QLayoutItem* EndAlignedColumn::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* EndAlignedColumn::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QSize EndAlignedColumn::withMargins(const QSize& size) const {
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize EndAlignedColumn::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize hint = item->sizeHint();
        width = std::max(width, hint.width());
        // Items whose height depends on their width are measured at their preferred width.
        height += item->hasHeightForWidth() ? item->heightForWidth(hint.width()) : hint.height();
    }
    return withMargins(QSize(width, height));
}

QSize EndAlignedColumn::minimumSize() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize least = item->minimumSize();
        width = std::max(width, least.width());
        height += least.height();
    }
    return withMargins(QSize(width, height));
}

bool EndAlignedColumn::hasHeightForWidth() const {
    return std::any_of(m_items.begin(), m_items.end(), [](const QLayoutItem* item) { return item->hasHeightForWidth(); });
}

int EndAlignedColumn::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = std::max(0, width - margins.left() - margins.right());
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            height += childSize(item, inner).height();
        }
    }
    return height + margins.top() + margins.bottom();
}

QSize EndAlignedColumn::childSize(const QLayoutItem* item, int maxWidth) const {
    // A minimum wider than the room gives way: with a minimum of 50, a hint of 300 and 40 px of
    // room the child gets 40, and with 240 px it gets 240.
    const int least = std::min(item->minimumSize().width(), maxWidth);
    const int width = std::clamp(item->sizeHint().width(), least, std::max(least, maxWidth));
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return {width, std::clamp(height, item->minimumSize().height(), std::max(item->minimumSize().height(), item->maximumSize().height()))};
}

void EndAlignedColumn::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    // The two lists share indexes. Leaving empty items out here makes the last shown child the one
    // at the right edge.
    QList<QLayoutItem*> shown;
    QList<QSize> sizes;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            shown.append(item);
            sizes.append(childSize(item, area.width()));
        }
    }
    // The layout's own rectangle is final: the column fills its width.
    const ColumnPlacement placement = placeEndAlignedColumn(BoxConstraints::tight(area.size()), sizes);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        shown[i]->setGeometry(QRect(area.topLeft() + placement.offsets[i], sizes[i]));
    }
}

} // namespace ravolin
