/*
 * Scrolls a model's rows as real widgets, making them only for rows in or near the viewport and
 * estimating the height of rows not yet measured. Model changes, resizes, scrolling and layout
 * requests all end in arrange(), which sets the scroll range, places the rows and then notes which
 * row is at the top edge. Heights and widgets are stored by row key and not by row number, so they
 * stay with their row when others are inserted or moved. Drags and wheel turns go through
 * scrollBy, which treats upward movement at the very top as a pull to refresh.
 */
#include "features/feed/ui/lazy_list_view.h"

#include "core/async/detach.h"
#include "core/async/outcome_of.h"
#include "core/state/keyed_list_model_base.h"
#include "core/ui/progress_spinner.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The property of a row widget that names the row it shows.
constexpr char kRowKey[] = "lazyRowKey";
// Pixels one notch of a mouse wheel scrolls.
constexpr int kWheelStep = 48;
// Layout passes of one arrange: rows coming into sight are measured, which may move the
// rows below them and bring others into sight.
constexpr int kMaxPasses = 4;
// Spare row widgets kept for rows that come into sight.
constexpr std::size_t kMaxSpares = 4;
// The refresh spinner's diameter and its distance from the top.
constexpr int kIndicator = 28;
constexpr int kIndicatorTop = 12;

} // namespace

LazyListView::LazyListView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->installEventFilter(this);
    verticalScrollBar()->setSingleStep(kWheelStep);
    m_refreshIndicator = new ProgressSpinner(viewport(), kIndicator);
    m_refreshIndicator->setObjectName(u"refreshIndicator"_s);
    m_refreshIndicator->hide();
}

LazyListView::~LazyListView() = default;

void LazyListView::setModel(QAbstractItemModel* model, RowWidgets rows) {
    m_model = model;
    m_rows = std::move(rows);
    // These two signals have the same signature and can share a loop; rowsMoved has another and is
    // connected by itself.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(m_model, signal, this, [this] { arrange(); });
    }
    connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { arrange(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { arrange(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { arrange(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
        // Rebinding comes first because arrange reuses a made widget without binding it. Changed
        // content under an unchanged key must therefore be announced with dataChanged.
        rebindRows(first.row(), last.row());
        arrange();
    });
    arrange();
}

void LazyListView::setHeader(QWidget* header) {
    m_header = header;
    adoptPart(header);
}

void LazyListView::setFooter(QWidget* footer) {
    m_footer = footer;
    adoptPart(footer);
}

// Setting a parent hides a widget in Qt, so show() must follow it. A part meant to start hidden
// has to be hidden after it is handed over.
void LazyListView::adoptPart(QWidget* part) {
    part->setParent(viewport());
    part->installEventFilter(this);
    part->show();
    arrange();
}

void LazyListView::setColumn(int maxWidth, int minMargin) {
    m_maxWidth = maxWidth;
    m_minMargin = minMargin;
    arrange();
}

void LazyListView::setOnPullToRefresh(std::function<QCoro::Task<>()> refresh) {
    m_refresh = std::move(refresh);
}

// With a maximum of 680 and a margin of 13, a viewport 1000 wide gives 160 a side and a column of
// 680; one 400 wide gives 13 a side and a column of 374.
int LazyListView::sideMargin() const {
    return std::max(m_minMargin, (viewport()->width() - m_maxWidth) / 2);
}

int LazyListView::columnWidth() const {
    return std::max(0, viewport()->width() - 2 * sideMargin());
}

// Rows not yet measured count with their estimated height, so this is approximate until they have
// been near the viewport.
int LazyListView::remainingExtent() const {
    return std::max(0, verticalScrollBar()->maximum() - verticalScrollBar()->value());
}

// A positive dy moves towards the end. From value 30, a dy of -50 just stops at 0 and the other 20
// are dropped; only the next upward step starts to count as a pull.
void LazyListView::scrollBy(int dy) {
    QScrollBar* bar = verticalScrollBar();
    if (dy < 0 && bar->value() == 0) {
        pull(-dy);
        emit scrolled();
        return;
    }
    m_pulled = 0;
    const int before = bar->value();
    bar->setValue(before + dy);
    // Scrolling at an end moves nothing, but it is a scroll all the same.
    if (bar->value() == before) {
        emit scrolled();
    }
}

void LazyListView::scrollToKey(const QString& key) {
    if (!m_model) {
        return;
    }
    // The sum may rest on estimates, but moving the bar makes this row the anchor, and arrange
    // then holds it in place while rows above it are measured. Near the end the bar's maximum
    // limits how far it goes; an unknown key does nothing.
    int top = partHeight(m_header);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (keyAt(row) == key) {
            verticalScrollBar()->setValue(top);
            return;
        }
        top += heightOf(row);
    }
}

QWidget* LazyListView::widgetFor(const QString& key) const {
    return m_made.value(key);
}

QString LazyListView::keyAt(int row) const {
    return m_model->index(row, 0).data(KeyedListModelBase::KeyRole).toString();
}

int LazyListView::heightOf(int row) const {
    return m_heights.value(keyAt(row), kEstimatedRowHeight);
}

int LazyListView::measure(QWidget* widget) const {
    return widget->hasHeightForWidth() ? widget->heightForWidth(columnWidth()) : widget->sizeHint().height();
}

int LazyListView::partHeight(QWidget* part) const {
    // isHidden() is true only for a part hidden itself, so a part still counts while the window
    // around it is not shown.
    return part && !part->isHidden() ? measure(part) : 0;
}

void LazyListView::forgetHeights(int first, int last) {
    for (int row = first; row <= last; ++row) {
        m_heights.remove(keyAt(row));
    }
}

// Rows without a widget lose their height too and go back to the estimate until they are next
// placed.
void LazyListView::rebindRows(int first, int last) {
    forgetHeights(first, last);
    for (int row = first; row <= last; ++row) {
        if (QWidget* widget = m_made.value(keyAt(row))) {
            m_rows.bind(widget, row);
        }
    }
}

// Notes the row that crosses the top edge and how far the edge lies into it. With a header of 100,
// rows of 200 and a value of 350, that is the second row, from 300 to 500, with offset 50. If a
// row of 120 then comes in above, its top becomes 420 and arrange scrolls to 470.
void LazyListView::rememberAnchor() {
    const int value = verticalScrollBar()->value();
    m_anchorKey.reset();
    // At the very top nothing is held, so rows inserted there come into view instead of being
    // scrolled past.
    if (value == 0 || !m_model) {
        return;
    }
    int top = partHeight(m_header);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const int height = heightOf(row);
        if (top + height > value) {
            m_anchorKey = keyAt(row);
            m_anchorOffset = value - top;
            return;
        }
        top += height;
    }
}

void LazyListView::arrange() {
    // Setting the range, the value and the geometry below can lead back here through scroll and
    // resize events; the flag stops that.
    if (m_arranging) {
        return;
    }
    m_arranging = true;
    const int width = columnWidth();
    // Heights hold for one column width only, since text wraps differently at another.
    if (width != m_measuredWidth) {
        m_heights.clear();
        m_measuredWidth = width;
    }
    const int left = sideMargin();
    const int viewHeight = viewport()->height();
    const int header = partHeight(m_header);
    const int footer = partHeight(m_footer);
    const int rows = m_model ? m_model->rowCount() : 0;
    QScrollBar* bar = verticalScrollBar();
    int rowsHeight = 0;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        rowsHeight = 0;
        std::optional<int> anchorTop;
        for (int row = 0; row < rows; ++row) {
            if (m_anchorKey && !anchorTop && keyAt(row) == *m_anchorKey) {
                anchorTop = header + rowsHeight;
            }
            rowsHeight += heightOf(row);
        }
        bar->setPageStep(viewHeight);
        bar->setRange(0, std::max(0, header + rowsHeight + footer - viewHeight));
        if (anchorTop) {
            // The range is set before the value, because the bar clamps a value to its present
            // range. If the anchor row is gone, the bar stays where it is.
            bar->setValue(*anchorTop + m_anchorOffset);
        }
        const int value = bar->value();
        // A false result means that some height was not the one assumed, so the range and the
        // anchor position are worked out again with the measured one.
        if (placeRows(header, value - kMadeMargin, value + viewHeight + kMadeMargin, left, width)) {
            break;
        }
    }
    const int value = bar->value();
    if (m_header) {
        m_header->setGeometry(left, -value, width, header);
    }
    if (m_footer) {
        m_footer->setGeometry(left, header + rowsHeight - value, width, footer);
    }
    m_refreshIndicator->move((viewport()->width() - kIndicator) / 2, kIndicatorTop);
    m_refreshIndicator->raise();
    rememberAnchor();
    m_arranging = false;
}

// Counts y from the top of the content and subtracts the scroll value for the viewport. A row
// assumed 200 high but measured at 260 moves the rows after it at once, yet the range and anchor
// were computed with 200, so the result is false. A first measurement equal to the estimate stays
// stable.
bool LazyListView::placeRows(int top, int viewTop, int viewBottom, int left, int width) {
    const int value = verticalScrollBar()->value();
    const int rows = m_model ? m_model->rowCount() : 0;
    QHash<QString, QWidget*> kept;
    bool stable = true;
    int y = top;
    for (int row = 0; row < rows && y < viewBottom; ++row) {
        const QString key = keyAt(row);
        int height = m_heights.value(key, kEstimatedRowHeight);
        if (y + height > viewTop) {
            QWidget* widget = widgetForRow(row, key);
            kept.insert(key, widget);
            const int measured = measure(widget);
            if (!m_heights.contains(key) || measured != height) {
                stable = stable && measured == height;
                m_heights.insert(key, measured);
                height = measured;
            }
            widget->setGeometry(left, y - value, width, height);
            widget->show();
        }
        y += height;
    }
    // This follows the loop because kept is complete only then; widgets it lacks are hidden and
    // reused or deleted.
    releaseRowsOutside(kept);
    return stable;
}

// A widget already made for the key is returned unbound. A spare still shows its former row and
// must be bound, but it already has its parent and event filter.
QWidget* LazyListView::widgetForRow(int row, const QString& key) {
    if (QWidget* made = m_made.value(key)) {
        return made;
    }
    QWidget* widget = nullptr;
    if (!m_spares.empty()) {
        widget = m_spares.back();
        m_spares.pop_back();
    } else {
        widget = m_rows.make();
        widget->setParent(viewport());
        widget->installEventFilter(this);
    }
    // The key is set before bind so that a layout request caused by the new content is charged to
    // this row.
    widget->setProperty(kRowKey, key);
    m_rows.bind(widget, row);
    m_made.insert(key, widget);
    return widget;
}

void LazyListView::releaseRowsOutside(const QHash<QString, QWidget*>& kept) {
    for (auto it = m_made.begin(); it != m_made.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        QWidget* widget = it.value();
        widget->hide();
        // Without a key, a late layout request from a spare cannot discard the height of the row
        // it used to show.
        widget->setProperty(kRowKey, QVariant());
        if (m_spares.size() < kMaxSpares) {
            m_spares.push_back(widget);
        } else {
            // Later: the widget may be the one whose own event led here.
            widget->deleteLater();
        }
        it = m_made.erase(it);
    }
}

// Joins several requests into one pass that runs once the current event is done.
void LazyListView::arrangeLater() {
    if (m_arrangeQueued) {
        return;
    }
    m_arrangeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before arranging, so a request raised during the pass can queue another.
            m_arrangeQueued = false;
            arrange();
        },
        Qt::QueuedConnection);
}

void LazyListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    arrange();
}

void LazyListView::scrollContentsBy(int, int) {
    // Movement made by arrange itself must neither change the anchor nor be reported as a scroll.
    if (m_arranging) {
        return;
    }
    // The user moved: the place to hold is the row now at the top edge.
    rememberAnchor();
    arrange();
    emit scrolled();
}

void LazyListView::wheelEvent(QWheelEvent* event) {
    // Pixel deltas are used when the device gives them. Otherwise 120 angle units are one notch of
    // 48 px, so 60 units give 24.
    const int dy = event->pixelDelta().isNull() ? event->angleDelta().y() * kWheelStep / 120 : event->pixelDelta().y();
    if (event->phase() == Qt::ScrollEnd) {
        m_pulled = 0;
    }
    event->accept();
    if (dy != 0) {
        // A positive wheel delta means upwards, the opposite of scrollBy's sign.
        scrollBy(-dy);
    }
}

// Adds up steps until kPullDistance is reached. Pulls during a refresh are dropped, so two never
// run at once.
void LazyListView::pull(int distance) {
    if (!m_refresh || m_refreshing) {
        return;
    }
    m_pulled += distance;
    if (m_pulled >= kPullDistance) {
        m_pulled = 0;
        detach(runRefresh(), u"list: refresh failed"_s);
    }
}

QCoro::Task<> LazyListView::runRefresh() {
    // Set before the first suspension, so that pull already sees it when control returns to the
    // event loop.
    m_refreshing = true;
    m_refreshIndicator->show();
    m_refreshIndicator->raise();
    // The refresh tells its own failure; the spinner goes either way.
    co_await m_lifetime.guard(outcomeOf(m_refresh));
    m_refreshing = false;
    m_refreshIndicator->hide();
}

// Watches the viewport for drags, and the rows, header and footer for changes of size. Events are
// only observed here and go on to the base class.
bool LazyListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                m_dragFrom = press->position().toPoint();
                m_pulled = 0;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragFrom) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                scrollBy(m_dragFrom->y() - at.y());
                // The start point follows the pointer, so each move scrolls by its own step: from
                // y 300 to 280 gives 20 towards the end.
                m_dragFrom = at;
            }
            break;
        case QEvent::MouseButtonRelease:
            m_dragFrom.reset();
            m_pulled = 0;
            break;
        default:
            break;
        }
        return QAbstractScrollArea::eventFilter(watched, event);
    }
    // Showing and hiding counts for the header and footer only. placeRows shows and hides rows
    // itself, and reacting to that would queue another pass each time.
    const bool part = watched == m_header || watched == m_footer;
    const bool shownOrHidden = event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent;
    if (event->type() == QEvent::LayoutRequest || (part && shownOrHidden)) {
        // A row whose content changed is measured again.
        const QVariant key = watched->property(kRowKey);
        // The header and footer carry no key; they are measured anew in each pass.
        if (key.isValid()) {
            m_heights.remove(key.toString());
        }
        arrangeLater();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace ravolin
