/*
 * Lays out an optional header and the rows in sight inside the viewport of a scroll area, building
 * and deleting row widgets as the offset changes. The setters, resizing, scrolling and the
 * header's layout or visibility events end in arrange(), which sets the scroll range, reads the
 * offset and places the widgets from it. m_rows maps a row's index to its live widget, and
 * m_arranging keeps these calls from nesting.
 */
#include "core/ui/lazy_row_list.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace ravolin {

LazyRowList::LazyRowList(int rowHeight, QWidget* parent) : QAbstractScrollArea(parent), m_rowHeight(rowHeight) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
}

void LazyRowList::setHeader(QWidget* header) {
    delete m_header;
    m_header = header;
    if (m_header) {
        m_header->setParent(viewport());
        m_header->installEventFilter(this);
        m_header->show();
    }
    arrange();
}

void LazyRowList::setRows(int count, RowBuilder build) {
    qDeleteAll(m_rows);
    m_rows.clear();
    m_count = count;
    m_build = std::move(build);
    arrange();
}

int LazyRowList::headerHeight() const {
    // isHidden() is true just for a header hidden explicitly, so one in a list that is not yet on
    // screen still counts.
    if (!m_header || m_header->isHidden()) {
        return 0;
    }
    const int width = viewport()->width();
    return m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
}

void LazyRowList::arrange() {
    // Setting the range can move the scroll value, which comes back here through
    // scrollContentsBy(); the flag stops that inner call.
    if (m_arranging) {
        return;
    }
    m_arranging = true;
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();
    const int header = headerHeight();
    verticalScrollBar()->setPageStep(viewHeight);
    verticalScrollBar()->setSingleStep(m_rowHeight / 2);
    verticalScrollBar()->setRange(0, std::max(0, header + m_count * m_rowHeight - viewHeight));
    // Read after setRange(), which may have clamped the old value.
    const int offset = verticalScrollBar()->value();
    if (m_header) {
        m_header->setGeometry(0, -offset, width, header);
    }
    // With 50 px rows under a 100 px header, offset 260 and a 200 px view give rows 160 / 50 = 3
    // to 360 / 50 = 7. A count of 0 gives last = -1, so nothing is built.
    const int first = std::max(0, (offset - header) / m_rowHeight);
    const int last = std::min(m_count - 1, (offset + viewHeight - header) / m_rowHeight);
    for (auto row = m_rows.begin(); row != m_rows.end();) {
        if (row.key() < first || row.key() > last) {
            delete row.value();
            row = m_rows.erase(row);
        } else {
            ++row;
        }
    }
    for (int index = first; index <= last; ++index) {
        QWidget*& row = m_rows[index];
        if (!row) {
            row = m_build(index);
            row->setParent(viewport());
            row->show();
        }
        row->setGeometry(0, header + index * m_rowHeight - offset, width, m_rowHeight);
    }
    m_arranging = false;
}

void LazyRowList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    arrange();
}

void LazyRowList::scrollContentsBy(int, int) {
    arrange();
}

bool LazyRowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ShowToParent ||
                                event->type() == QEvent::HideToParent)) {
        arrange();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace ravolin
