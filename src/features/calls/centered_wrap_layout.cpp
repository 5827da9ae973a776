/*
 * Places a list of layout items in centred rows. One routine, arrange(), breaks the items into
 * rows and serves both heightForWidth(), which only measures, and setGeometry(), which moves the
 * items, so the height promised to Qt matches the height used. Items that report themselves empty
 * are skipped in each calculation.
 */
#include "features/calls/centered_wrap_layout.h"

#include <QWidget>

namespace ravolin {

CenteredWrapLayout::CenteredWrapLayout(int spacing, int rowSpacing, QWidget* parent)
    : QLayout(parent), m_spacing(spacing), m_rowSpacing(rowSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

CenteredWrapLayout::~CenteredWrapLayout() {
    // The layout owns its item wrappers, so they are deleted here; an item handed out by takeAt()
    // has left the list and belongs to the caller.
    qDeleteAll(m_items);
}

void CenteredWrapLayout::addItem(QLayoutItem* item) {
    m_items << item;
}

QLayoutItem* CenteredWrapLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* CenteredWrapLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int CenteredWrapLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize CenteredWrapLayout::sizeHint() const {
    // One row with everything.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        width += (width > 0 ? m_spacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize CenteredWrapLayout::minimumSize() const {
    QSize widest;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            // Grows to the largest width and the largest height on their own, so every item fits
            // when each one has a row to itself.
            widest = widest.expandedTo(item->sizeHint());
        }
    }
    return widest;
}

void CenteredWrapLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int CenteredWrapLayout::arrange(const QRect& rect, bool apply) const {
    QList<QList<QLayoutItem*>> rows(1);
    int rowWidth = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const int width = item->sizeHint().width();
        // With spacing 10 and width 100, items of 40, 40 and 30 give 40, then 90, then 130, so the
        // third starts a new row. The first item of a row is taken even if it is too wide, which
        // keeps empty rows from piling up.
        if (!rows.last().isEmpty() && rowWidth + m_spacing + width > rect.width()) {
            rows.append(QList<QLayoutItem*>());
            rowWidth = 0;
        }
        rowWidth += (rows.last().isEmpty() ? 0 : m_spacing) + width;
        rows.last() << item;
    }
    int top = rect.top();
    for (const QList<QLayoutItem*>& row : rows) {
        if (row.isEmpty()) {
            continue;
        }
        // Starting one spacing below zero cancels the spacing added before the first item: two
        // items of 40 with spacing 10 give 90.
        int width = -m_spacing;
        int height = 0;
        for (const QLayoutItem* item : row) {
            width += m_spacing + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        int left = rect.left() + (rect.width() - width) / 2;
        for (QLayoutItem* item : row) {
            if (apply) {
                item->setGeometry(QRect(QPoint(left, top), QSize(item->sizeHint().width(), height)));
            }
            left += item->sizeHint().width() + m_spacing;
        }
        top += height + m_rowSpacing;
    }
    // Takes off the row spacing added after the last row; without any visible item the result
    // would be negative, hence the floor of zero.
    return std::max(0, top - m_rowSpacing - rect.top());
}

} // namespace ravolin
