/*
 * Paints a chat's messages in one scrolling viewport and turns mouse, wheel and key input into
 * actions on them. Its place is one anchor row and the y of that row's bottom edge: input and
 * model signals change the anchor, settle() brings it back within bounds, then the scroll bar is
 * synced and a repaint asked for. Painting and hit tests walk outward from the anchor through
 * layouts cached by row key. Heights are kept by row index, -1 where not measured, and must match
 * the model's rows before settle() runs.
 */
#include "features/chat/ui/message_list_view.h"

#include "core/async/clock.h"
#include "core/async/detach.h"
#include "core/async/timer_factory.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/image_source.h"
#include "core/ui/resized_image_provider.h"
#include "features/media/media_image_view.h"
#include "features/chat/ui/bubble_palette.h"
#include "features/chat/ui/chat_texts.h"
#include "features/chat/ui/message_list_accessible.h"
#include "features/chat/ui/voice_message_overlays.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// Height assumed for a row not measured yet, before any row was: one line of text.
constexpr qreal kFirstEstimate = 64;
// How close to the oldest end a scroll asks for older messages.
constexpr qreal kOlderPagesReach = 200;
// One arrow key step, and the share of the viewport a page key moves.
constexpr qreal kLineStep = 40;
constexpr qreal kPageShare = 0.9;
// Pixels a mouse wheel notch scrolls per text line the system asks for.
constexpr qreal kWheelLinePixels = 20;
// How far a press may move and still count as a tap.
constexpr qreal kTapSlop = 6;
// A drag becomes a swipe once it went this far to the right, mostly sideways.
constexpr qreal kSwipeStart = 10;
// Share of the row a swipe must pass to answer the message, and the farthest it goes.
constexpr qreal kSwipeReplyShare = 0.2;
constexpr qreal kSwipeMaxShare = 0.4;
// How long a released swipe takes to spring back.
constexpr int kSwipeBackMs = 180;
// A horizontal scroll gesture has ended when no event came for this long.
constexpr int kWheelSwipeIdleMs = 160;
// Layouts kept: twice the rows in sight and a few more, at least this many.
constexpr qsizetype kMinCachedLayouts = 24;
// Sender photos and attachment pictures kept, at least.
constexpr qsizetype kMaxPhotos = 64;
// How often a download spinner turns, and by how much.
constexpr int kSpinnerTickMs = 33;
// 30 steps of 12 degrees make a full turn, so at 33 ms a step the spinner goes round about once a
// second.
constexpr int kSpinnerStep = 12;
// Size of a sender photo.
constexpr int kPhotoSize = 30;
// How often a glide and a highlight fade move on.
constexpr std::chrono::milliseconds kMotionFrame{16};
// How long a bubble takes to go into or out of its highlighted look.
constexpr std::chrono::milliseconds kHighlightFade{200};

// The share of the way done at t of a glide: fast at first, slowing into the end.
qreal easeOut(qreal t) {
    // Halfway in time the glide has gone 1 - 0.5^3 = 0.875 of its way.
    return 1 - std::pow(1 - t, 3);
}

// The part of duration that has passed since start, held within 0 to 1: 50 ms into 200 ms gives
// 0.25. A duration of zero or less counts as done at once, which also avoids dividing by zero, and
// a clock that went back gives 0.
qreal shareOfTime(const QDateTime& start, const QDateTime& now, std::chrono::milliseconds duration) {
    return duration.count() <= 0 ? 1 : std::clamp<qreal>(qreal(start.msecsTo(now)) / qreal(duration.count()), 0, 1);
}

} // namespace

MessageListView::MessageListView(QWidget* parent)
    : QAbstractScrollArea(parent), m_pictures([this] { viewport()->update(); }),
      m_clock(std::make_shared<SystemClock>()), m_timers(std::make_shared<QtTimerFactory>()),
      m_accessibles(std::make_unique<MessageListAccessibles>(this)),
      m_voiceViews(std::make_unique<VoiceMessageOverlays>(viewport())),
      m_callCards(std::make_unique<CallCardOverlays>(viewport())) {
    MessageListAccessibles::install();
    setObjectName(QStringLiteral("messages"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Keys reach it by Tab, or from the composer; a click keeps the focus where it is.
    setFocusPolicy(Qt::TabFocus);
    // Qt does not clear the viewport before an opaque paint, so paintEvent has to fill all of it
    // with the background itself, even when there are no rows.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is down, and the hand cursor over
    // quotes and attachments could not follow the pointer.
    viewport()->setMouseTracking(true);

    m_swipeBack = new QVariantAnimation(this);
    m_swipeBack->setDuration(kSwipeBackMs);
    m_swipeBack->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_swipeBack, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_swipeOffset = value.toReal();
        viewport()->update();
    });
    // The swipe key is kept until the spring back has ended: painting applies the offset only to
    // the row of that key, so clearing it earlier would make the row jump home.
    connect(m_swipeBack, &QVariantAnimation::finished, this, [this] {
        m_swipeKey.clear();
        m_swipeOffset = 0;
        viewport()->update();
    });
    m_spinnerTicker = new QTimer(this);
    m_spinnerTicker->setInterval(kSpinnerTickMs);
    connect(m_spinnerTicker, &QTimer::timeout, this, [this] {
        m_spinnerAngle = (m_spinnerAngle + kSpinnerStep) % 360;
        viewport()->update();
    });
    m_wheelSwipeEnd = new QTimer(this);
    m_wheelSwipeEnd->setSingleShot(true);
    m_wheelSwipeEnd->setInterval(kWheelSwipeIdleMs);
    connect(m_wheelSwipeEnd, &QTimer::timeout, this, [this] { finishSwipe(); });
    // The bar counts from the oldest end and the list's offset from the newest, so one is the
    // extent minus the other: with an extent of 1000, a bar value of 300 is an offset of 700.
    // Changes that syncScrollBar makes itself are skipped, or they would come back here as scrolls
    // by the user, with the offset rounded to whole pixels.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_syncingScrollBar) {
            return;
        }
        jumpToOffset(maxScrollExtent() - value);
        afterScroll(true);
    });
}

MessageListView::~MessageListView() = default;

// Moves all signal connections from the old model to the new one and starts at the newest end. The
// old model is disconnected first, since its row numbers would be applied to heights that now
// belong to another list.
void MessageListView::setModel(MessageListModel* model) {
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    if (m_model) {
        // The signals sent before a change are the last moment when m_anchor still points at the
        // right row, so the row's key is taken then. The handlers run after the change find the
        // row again by that key.
        connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { rememberAnchor(); });
        connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { rememberAnchor(); });
        connect(m_model, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { rememberAnchor(); });
        connect(m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { rememberAnchor(); });
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { rememberAnchor(); });
        connect(m_model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
        connect(m_model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { onRowsRemoved(first, last); });
        connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { onRowsMoved(); });
        connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { onRowsMoved(); });
        connect(m_model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) { onDataChanged(from.row(), to.row()); });
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] { onReset(); });
    }
    onReset();
}

// Each action may be left empty: the places that call one test it first.
void MessageListView::setActions(Actions actions) {
    m_actions = std::move(actions);
}

void MessageListView::setPhotoLoader(std::shared_ptr<CachedImageLoader> loader) {
    m_photoLoader = std::move(loader);
}

void MessageListView::setAttachmentState(std::function<std::optional<double>(const QString&)> uploadProgress,
                                         std::function<bool(const QString&)> downloading) {
    m_uploadProgress = std::move(uploadProgress);
    m_downloading = std::move(downloading);
    viewport()->update();
}

void MessageListView::setDownloadsRunning(bool running) {
    // A running timer is left alone, because starting it again would begin its interval anew and
    // repeated calls could hold the spinner still.
    if (running && !m_spinnerTicker->isActive()) {
        m_spinnerTicker->start();
    } else if (!running) {
        m_spinnerTicker->stop();
    }
    viewport()->update();
}

void MessageListView::setVoicePlayer(VoicePlayerController* player) {
    m_voiceViews->setPlayer(player);
    viewport()->update();
}

VoiceMessagePlayerView* MessageListView::voiceViewOf(const QString& key) const {
    return m_voiceViews->viewOf(key);
}

void MessageListView::setCallCardAction(CallCardAction action) {
    m_callCards->setAction(std::move(action));
}

// Glides and fades hold start times read from the old clock and tick on timers of the old factory,
// so they are dropped before both are replaced. A row that is still highlighted fades in again at
// its next paint.
void MessageListView::setTime(std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers) {
    stopGlide();
    m_fadeTicker.reset();
    m_fades.clear();
    m_clock = std::move(clock);
    m_timers = std::move(timers);
}

CallCardView* MessageListView::callCardOf(const QString& key) const {
    return m_callCards->viewOf(key);
}

// The screen width goes into each layout, but the layout cache compares only the viewport width. A
// new override therefore has to drop all layouts, or rows laid out for the old width would stay in
// use.
void MessageListView::setScreenWidthOverride(std::optional<int> width) {
    m_screenWidthOverride = width;
    forgetAllLayouts();
    settle();
    syncScrollBar();
    viewport()->update();
}

// ---- Model signals --------------------------------------------------------------

void MessageListView::rememberAnchor() {
    // An empty key stands for no anchor, as in an empty list. Whether the list was at its newest
    // end is kept beside it, because that decides if the view follows new messages or stays with
    // the anchor row.
    m_anchorKey = m_model && m_anchor >= 0 && m_anchor < m_model->rowCount() ? rowAt(m_anchor).key() : QString();
    m_wasAtNewestEnd = m_atNewestEnd;
}

// Finds the anchor row again after a change of the model. The y of its bottom edge is left as it
// was, so the row stays on the same pixels unless settle() must move it. If the key is gone,
// fallbackRow is used, clamped to the rows there are; with no rows both bounds are -1, which means
// no anchor. A list that was at the newest end is pinned there again by settle().
void MessageListView::restoreAnchor(int fallbackRow) {
    const int rows = m_model ? m_model->rowCount() : 0;
    m_atNewestEnd = m_wasAtNewestEnd;
    const int found = m_anchorKey.isEmpty() ? -1 : m_model->rowOf(m_anchorKey);
    m_anchor = found >= 0 ? found : std::clamp(fallbackRow, rows > 0 ? 0 : -1, rows - 1);
    settle();
    syncScrollBar();
    viewport()->update();
}

// The height list grows before the place is restored, as settle() reads it by the new row numbers.
// The fallback row shifts with the insertion: an anchor at 10 becomes 15 when rows 0 to 4 come in,
// and stays 10 when they come in after it.
void MessageListView::onRowsInserted(int first, int last) {
    const int count = last - first + 1;
    m_heights.insert(m_heights.begin() + first, std::size_t(count), -1);
    restoreAnchor(m_anchor >= first ? m_anchor + count : m_anchor);
}

void MessageListView::onRowsRemoved(int first, int last) {
    // The measured rows among those removed leave the sum and the count too, so that estimate()
    // remains the average of the rows that are left.
    for (int row = first; row <= last; ++row) {
        if (m_heights[std::size_t(row)] >= 0) {
            m_measuredSum -= m_heights[std::size_t(row)];
            --m_measuredCount;
        }
    }
    m_heights.erase(m_heights.begin() + first, m_heights.begin() + last + 1);
    const int count = last - first + 1;
    // With rows 3 to 5 removed, an anchor at 8 falls back to 5, one at 2 stays, and one at 4,
    // itself removed, falls back to 3, the row that has moved up into the gap.
    restoreAnchor(m_anchor > last ? m_anchor - count : std::min(m_anchor, first));
}

void MessageListView::onRowsMoved() {
    // Heights follow their rows by key; a move is rare enough to rebuild them.
    QHash<QString, qreal> measured;
    // Only rows whose layout is still cached keep their height. The others become unmeasured and
    // count with the average until they are laid out again.
    for (const auto& [key, cached] : m_layouts.asKeyValueRange()) {
        measured.insert(key, cached.layout->height);
    }
    const int rows = m_model->rowCount();
    m_heights.assign(std::size_t(rows), -1);
    m_measuredSum = 0;
    m_measuredCount = 0;
    for (int row = 0; row < rows; ++row) {
        const auto found = measured.constFind(rowAt(row).key());
        if (found != measured.cend()) {
            m_heights[std::size_t(row)] = *found;
            m_measuredSum += *found;
            ++m_measuredCount;
        }
    }
    restoreAnchor(m_anchor);
}

// Drops both the height and the layout of each changed row. One without the other would not do:
// layoutAt() fills in a height only where it is negative, so a height left here would outlive the
// new layout. The rows keep their numbers, so the anchor stays valid and needs no search by key.
void MessageListView::onDataChanged(int first, int last) {
    if (!m_model) {
        return;
    }
    for (int row = std::max(first, 0); row <= last && row < int(m_heights.size()); ++row) {
        qreal& height = m_heights[std::size_t(row)];
        if (height >= 0) {
            m_measuredSum -= height;
            --m_measuredCount;
            height = -1;
        }
        forgetLayout(rowAt(row).key());
    }
    settle();
    syncScrollBar();
    viewport()->update();
}

// Unlike the other handlers this one does not look for the old anchor: after a reset, or with a
// new model, the list opens at its newest end. The height list gets its new length first, as
// settle() reads from it at once.
void MessageListView::onReset() {
    const int rows = m_model ? m_model->rowCount() : 0;
    m_heights.assign(std::size_t(rows), -1);
    m_measuredSum = 0;
    m_measuredCount = 0;
    forgetAllLayouts();
    m_anchor = rows - 1;
    m_atNewestEnd = true;
    settle();
    syncScrollBar();
    viewport()->update();
}

// ---- Place keeping --------------------------------------------------------------

int MessageListView::viewportHeight() const {
    return viewport()->height();
}

int MessageListView::screenWidth() const {
    if (m_screenWidthOverride) {
        return *m_screenWidthOverride;
    }
    return window() ? window()->width() : width();
}

// The average of the measured rows stands in for the unmeasured ones: heights of 60, 80 and 100
// give 80. Each newly measured row can shift it, so offsets and extents built on it are
// approximate until all rows are measured.
qreal MessageListView::estimate() const {
    return m_measuredCount > 0 ? m_measuredSum / m_measuredCount : kFirstEstimate;
}

// Lays nothing out, so it is cheap enough for sums over the whole list. Where rows must meet the
// viewport's edges exactly, heightOf() is used.
qreal MessageListView::estimatedHeightOf(int row) const {
    const qreal height = m_heights[std::size_t(row)];
    return height >= 0 ? height : estimate();
}

// Lays the row out when it has no height yet, which also stores the height for later calls.
qreal MessageListView::heightOf(int row) {
    const qreal height = m_heights[std::size_t(row)];
    return height >= 0 ? height : layoutAt(row)->height;
}

// Brings the anchor back into its normal form after any change of rows, heights, size or position.
// Afterwards it is the row that crosses the bottom edge of the viewport, or the newest row, and
// neither end of the list stands farther inside the viewport than its padding. It measures just
// the rows it passes, so a long list is not laid out as a whole.
void MessageListView::settle() {
    const int rows = m_model ? m_model->rowCount() : 0;
    if (rows == 0) {
        m_anchor = -1;
        m_atNewestEnd = true;
        return;
    }
    const qreal bottom = viewportHeight();
    const qreal newestBottom = bottom - kMessageListEndPadding;
    // At the newest end the old position does not count: the newest row is put at the bottom
    // again, which is how the list follows new messages and rows that grow. Code that wants to
    // leave that end has to clear m_atNewestEnd before it calls settle().
    if (m_atNewestEnd || m_anchor < 0) {
        m_anchor = rows - 1;
        m_anchorBottom = newestBottom;
    }
    m_anchor = std::clamp(m_anchor, 0, rows - 1);
    const auto moveToBottomEdge = [&] {
        // While the anchor row ends above the bottom edge, the next newer row takes over, with its
        // bottom one row height farther down.
        while (m_anchor < rows - 1 && m_anchorBottom < bottom) {
            ++m_anchor;
            m_anchorBottom += heightOf(m_anchor);
        }
        // The other way round: an anchor row whose top is at or under the bottom edge is out of
        // sight, so the next older row takes over.
        while (m_anchor > 0 && m_anchorBottom - heightOf(m_anchor) >= bottom) {
            m_anchorBottom -= heightOf(m_anchor);
            --m_anchor;
        }
        // There is nothing newer to fill the gap under the newest row, so the row comes down to
        // its resting place above the end padding.
        if (m_anchor == rows - 1 && m_anchorBottom < newestBottom) {
            m_anchorBottom = newestBottom;
        }
    };
    moveToBottomEdge();
    // The oldest end never comes down into the viewport, unless all rows fit in it (they
    // then sit at the bottom).
    qreal top = m_anchorBottom;
    bool oldestInSight = true;
    // Walks up until a row reaches the top of the viewport. Going on past row 0 without getting
    // there means there is a gap above the oldest row.
    for (int row = m_anchor; row >= 0; --row) {
        top -= heightOf(row);
        if (top - kMessageListEndPadding <= 0) {
            oldestInSight = false;
            break;
        }
    }
    if (oldestInSight) {
        // Moves everything up until row 0 starts at the end padding. That can bring the rows below
        // too far up, so the bottom edge is looked at again; when all rows fit, the second pass
        // puts the newest row back at the bottom.
        m_anchorBottom -= top - kMessageListEndPadding;
        moveToBottomEdge();
    }
    // The half pixel lets a position that is off by rounding still count as the newest end, so
    // that the list goes on following new messages.
    m_atNewestEnd = m_anchor == rows - 1 && m_anchorBottom <= newestBottom + 0.5;
}

// The distance scrolled away from the newest end, 0 when at rest there. In a viewport of 600 with
// an end padding of, say, 8, an anchor bottom at 650 and 200 pixels of newer rows give 650 - 592 +
// 200 = 258. The newer rows count with their estimates where they are not measured.
qreal MessageListView::scrollOffset() const {
    if (m_anchor < 0) {
        return 0;
    }
    qreal below = 0;
    for (int row = m_anchor + 1; row < int(m_heights.size()); ++row) {
        below += estimatedHeightOf(row);
    }
    return std::max<qreal>(0, m_anchorBottom - (viewportHeight() - kMessageListEndPadding) + below);
}

qreal MessageListView::maxScrollExtent() const {
    qreal total = 0;
    for (int row = 0; row < int(m_heights.size()); ++row) {
        total += estimatedHeightOf(row);
    }
    return std::max<qreal>(0, total + 2 * kMessageListEndPadding - viewportHeight());
}

// The reverse of scrollOffset(): puts the newest row's bottom offset pixels below its resting
// place and walks up to the row that crosses the bottom edge. For 600 high, a padding of, say, 8
// and an offset of 258 it starts at 850, passes two rows of 100 and anchors the next one at 650.
// Estimates are used, so a far jump does not lay out the rows between.
void MessageListView::jumpToOffset(qreal offset) {
    const int rows = m_model ? m_model->rowCount() : 0;
    if (rows == 0) {
        return;
    }
    const qreal bottom = viewportHeight();
    qreal y = bottom - kMessageListEndPadding + std::max<qreal>(0, offset);
    for (int row = rows - 1; row >= 0; --row) {
        const qreal height = estimatedHeightOf(row);
        // Row 0 is taken whatever its place, so an offset beyond the oldest end still finds an
        // anchor, and settle() then pulls it back.
        if (y - height < bottom || row == 0) {
            m_anchor = row;
            m_anchorBottom = y;
            break;
        }
        y -= height;
    }
    m_atNewestEnd = offset <= 0.5;
    settle();
}

// The last step of each scroll, once settle() has fixed the place. Older messages are asked for
// only when the user scrolls, not on glides or jumps made by code, and again on each such scroll
// within reach of the end. A list that fits its viewport has an extent of 0 and so is within reach
// at once.
void MessageListView::afterScroll(bool byUser) {
    syncScrollBar();
    viewport()->update();
    emit scrolled();
    if (byUser && m_actions.nearOldestEnd && m_anchor >= 0 && scrollOffset() >= maxScrollExtent() - kOlderPagesReach) {
        m_actions.nearOldestEnd();
    }
}

void MessageListView::syncScrollBar() {
    const qreal extent = maxScrollExtent();
    // Setting the range or the value makes the bar emit valueChanged on the spot. The flag tells
    // the handler that the list moved the bar and not the user.
    m_syncingScrollBar = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, int(std::ceil(extent)));
    bar->setPageStep(std::max(1, viewportHeight()));
    bar->setSingleStep(int(kLineStep));
    bar->setValue(int(std::lround(extent - scrollOffset())));
    m_syncingScrollBar = false;
}

// A positive delta moves the rows down and brings older ones into sight. The newest-end flag must
// go first, or settle() would snap straight back; settle() sets it again if the move ends there.
void MessageListView::scrollBy(qreal delta) {
    if (m_anchor < 0 || delta == 0) {
        return;
    }
    m_atNewestEnd = false;
    m_anchorBottom += delta;
    settle();
    afterScroll(true);
}

void MessageListView::scrollToNewestEnd() {
    m_atNewestEnd = true;
    settle();
    afterScroll(false);
}

void MessageListView::scrollToOldestEnd() {
    if (m_anchor < 0) {
        return;
    }
    // Row 0 is placed with its top at the end padding. settle() then hands the anchor on to the
    // row at the bottom edge and measures the rows between.
    m_anchor = 0;
    m_anchorBottom = kMessageListEndPadding + heightOf(0);
    m_atNewestEnd = false;
    settle();
    afterScroll(true);
}

// Centres the row in the viewport: a row of 100 in a height of 600 gets its bottom at 350 and its
// top at 250. Near either end settle() moves it off the centre rather than leave a gap. An unknown
// key returns false and moves nothing.
bool MessageListView::scrollToRow(const QString& key) {
    const int row = m_model ? m_model->rowOf(key) : -1;
    if (row < 0) {
        return false;
    }
    const qreal height = heightOf(row);
    m_anchor = row;
    m_anchorBottom = (viewportHeight() + height) / 2;
    m_atNewestEnd = false;
    settle();
    afterScroll(false);
    return true;
}

// Scrolls to the row over the given time and calls arrived at the end. A glide already running is
// dropped, and its own arrived is not called. False means the key is not in the model, and then
// nothing starts.
bool MessageListView::glideToRow(const QString& key, std::chrono::milliseconds duration, std::function<void()> arrived) {
    if (!m_model || m_model->rowOf(key) < 0) {
        return false;
    }
    stopGlide();
    // Where the row would end up, measured by going there and back at once.
    const qreal from = scrollOffset();
    scrollToRow(key);
    const qreal to = scrollOffset();
    jumpToOffset(from);
    m_glideTo = Glide{key, from, to, m_clock->now(), duration, std::move(arrived)};
    m_glide = m_timers->startPeriodic(kMotionFrame, [this] {
        if (!m_glideTo) {
            return;
        }
        const qreal t = shareOfTime(m_glideTo->start, m_clock->now(), m_glideTo->duration);
        if (t < 1) {
            // From an offset of 0 to one of 800, half the time puts the list at 700, as
            // easeOut(0.5) is 0.875.
            jumpToOffset(m_glideTo->from + (m_glideTo->to - m_glideTo->from) * easeOut(t));
            afterScroll(false);
            return;
        }
        // The glide is taken out before arrived runs, so m_glideTo is empty by then and a late
        // tick returns at once. The local copy keeps the key and the function alive.
        Glide done = *std::exchange(m_glideTo, std::nullopt);
        m_glide->cancel();
        // Rows measured on the way may have moved it: it ends exactly on the row.
        if (scrollToRow(done.key) && done.arrived) {
            done.arrived();
        }
    });
    return true;
}

// Ends the glide where it is, without calling its arrived. Wheel and key input do this first, so
// that the next tick does not pull the list away from the user.
void MessageListView::stopGlide() {
    m_glideTo.reset();
    m_glide.reset();
}

void MessageListView::scrollContentsBy(int, int) {
    // The rows are painted where the anchor puts them; the scroll bar only moves it.
}

// ---- Layouts and photos ---------------------------------------------------------

std::shared_ptr<const MessageRowLayout> MessageListView::layoutAt(int row) {
    // Gives the layout of a row from the cache, or makes it, and stores the row's height if it had
    // none. The caller gets a shared pointer, so the layout stays alive even if the cache drops it
    // meanwhile.
    const MessageRow& item = rowAt(row);
    const int width = viewport()->width();
    const auto found = m_layouts.find(item.key());
    std::shared_ptr<const MessageRowLayout> layout;
    if (found != m_layouts.end() && found->layout->width == width) {
        // Moves the key to the front of the use list, which trimCaches() empties from the back.
        // splice relinks the node, so the iterator kept in the cache entry stays valid.
        m_layoutUse.splice(m_layoutUse.begin(), m_layoutUse, found->use);
        layout = found->layout;
    } else {
        // A layout made for another width goes out together with its place in the use list, or the
        // key would stand there twice.
        if (found != m_layouts.end()) {
            forgetLayout(item.key());
        }
        layout = layoutMessageRow(appLocalizationsOf(this), item, width, screenWidth());
        m_layoutUse.push_front(item.key());
        m_layouts.insert(item.key(), CachedLayout{layout, m_layoutUse.begin()});
    }
    qreal& height = m_heights[std::size_t(row)];
    // Just a missing height is filled in, so each row enters the sum once. A stored height is left
    // as it is even when the layout had to be made again.
    if (height < 0) {
        height = layout->height;
        m_measuredSum += height;
        ++m_measuredCount;
    }
    return layout;
}

// Cache and use list change together: each cached layout has one place in the list. The row's
// height is not touched; a caller whose row has changed resets it too.
void MessageListView::forgetLayout(const QString& key) {
    const auto found = m_layouts.find(key);
    if (found != m_layouts.end()) {
        m_layoutUse.erase(found->use);
        m_layouts.erase(found);
    }
}

// For changes that can alter the height of all rows, such as a new width or language. The height
// list keeps its length and the anchor keeps its place, but callers must run settle() afterwards,
// since the rows around the anchor may measure differently. The width is noted for resizeEvent()
// to compare with.
void MessageListView::forgetAllLayouts() {
    m_layouts.clear();
    m_layoutUse.clear();
    std::fill(m_heights.begin(), m_heights.end(), -1);
    m_measuredSum = 0;
    m_measuredCount = 0;
    m_measuredWidth = viewport()->width();
}

// Drops the layouts used longest ago. Ten rows in sight keep max(24, 2 * 10 + 8) = 28 of them,
// five keep 24. The limit stays above the number in sight, or each paint would lay out rows the
// last one had dropped. Heights are stored apart, so trimming does not shift the list.
void MessageListView::trimCaches(int visibleRows) {
    const qsizetype keep = std::max<qsizetype>(kMinCachedLayouts, 2 * qsizetype(visibleRows) + 8);
    while (m_layouts.size() > keep) {
        m_layouts.remove(m_layoutUse.back());
        m_layoutUse.pop_back();
    }
    // Pictures of rows out of sight load again when they come back; those in sight stay.
    m_pictures.trim(std::max<qsizetype>(kMaxPhotos, 4 * qsizetype(visibleRows)));
}

// The picture is asked for in device pixels: a photo of 30 at a pixel ratio of 1.5 has a cap of
// 45. Without a loader or an id there is nothing to ask for, and the result is null.
const QImage* MessageListView::photoOf(const MediaLink& link) {
    if (!m_photoLoader || link.id.isEmpty()) {
        return nullptr;
    }
    const int cap = int(std::lround(kPhotoSize * devicePixelRatioF()));
    return m_pictures.picture(std::make_shared<CachedNetworkImage>(m_photoLoader, QUrl(link.url), mediaCacheKey(link.id)), cap);
}

const QImage* MessageListView::pictureOf(const MessageRow& row, const BubbleMediaTile& tile) {
    // The cap comes from the shorter side of the tile in device pixels: 200 by 120 at a ratio of 2
    // gives 240.
    const int cap = int(std::lround(std::min(tile.rect.width(), tile.rect.height()) * devicePixelRatioF()));
    // Files on this device are taken before the loader is tested, so they show even when no loader
    // is set.
    if (tile.isLocal()) {
        return m_pictures.picture(std::make_shared<LocalFileImage>(tile.localPath), cap);
    }
    if (!m_photoLoader) {
        return nullptr;
    }
    // The row may be gone when the failure arrives: the action gets the row of the key then.
    const QString key = row.key();
    return m_pictures.picture(std::make_shared<CachedNetworkImage>(m_photoLoader, tile.url, tile.cacheKey), cap, [this, key] {
        const int at = m_model ? m_model->rowOf(key) : -1;
        if (at >= 0 && m_actions.mediaLoadFailed) {
            const MessageRowPtr item = m_model->itemAt(at);
            m_actions.mediaLoadFailed(*item);
        }
    });
}

// ---- Painting and input ---------------------------------------------------------

template <typename F>
void MessageListView::forEachVisibleRow(F visit) {
    // Visits the rows in sight, each with the y of its top, first from the anchor up to the oldest
    // in sight and then from the row after the anchor down. The order is thus not that of the
    // list, and callers that need it must sort or compare row numbers. A row partly in sight
    // counts. The visitor must leave the anchor and the model alone, since the walk goes on from
    // both.
    if (m_anchor < 0) {
        return;
    }
    const qreal bottom = viewportHeight();
    qreal y = m_anchorBottom;
    for (int row = m_anchor; row >= 0; --row) {
        const std::shared_ptr<const MessageRowLayout> layout = layoutAt(row);
        const qreal top = y - layout->height;
        if (y > 0 && top < bottom) {
            visit(row, top, *layout);
        }
        if (top <= 0) {
            break;
        }
        y = top;
    }
    y = m_anchorBottom;
    for (int row = m_anchor + 1; row < m_model->rowCount() && y < bottom; ++row) {
        const std::shared_ptr<const MessageRowLayout> layout = layoutAt(row);
        visit(row, y, *layout);
        y += layout->height;
    }
}

void MessageListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), ChatColors::of(this).background);
    // The views go where their bubbles are painted now, in the same frame.
    placeVoiceViews();
    placeCallCards();
    if (!m_model || m_anchor < 0) {
        return;
    }
    const AppTheme& theme = AppTheme::of(this);
    MessagePaintContext context;
    context.palette = &AppPalette::of(this);
    context.chat = &ChatColors::of(this);
    context.scheme = &theme.colorScheme();
    context.fonts = &MessageFonts::app();
    context.photo = [this](const MediaLink& link) { return photoOf(link); };
    context.attachmentPicture = [this](const MessageRow& row, const BubbleMediaTile& tile) { return pictureOf(row, tile); };
    context.uploadProgress = m_uploadProgress;
    context.downloading = m_downloading;
    context.spinnerAngle = m_spinnerAngle;
    int painted = 0;
    forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
        const MessageRow& item = rowAt(row);
        MessageRowMotion motion;
        // Fades start from painting: a row whose highlight changed while it was out of sight
        // begins its fade when it is next painted.
        followHighlight(item);
        motion.highlight = highlightLevel(item.key());
        if (item.key() == m_swipeKey) {
            motion.swipe = m_swipeOffset;
        }
        paintMessageRow(painter, layout, item, QPointF(kMessageListSidePadding, top), context, motion);
        ++painted;
    });
    // Trimming comes after the walk, when the number of rows in sight is known and their layouts
    // are the ones used last.
    trimCaches(painted);
}

// Works out where the player of each voice bubble in sight belongs and hands over the whole set,
// which is empty without a model or a player. It is done in each paint, as any scroll, swipe or
// new layout moves the bubbles.
void MessageListView::placeVoiceViews() {
    QList<VoiceMessageOverlays::Placement> placements;
    if (m_model && m_voiceViews->player()) {
        const ChatColors& chat = ChatColors::of(this);
        const AppPalette& palette = AppPalette::of(this);
        const ColorScheme& scheme = AppTheme::of(this).colorScheme();
        forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
            if (!layout.voice) {
                return;
            }
            const MessageRow& item = rowAt(row);
            // The bubble is painted shifted by the swipe, so its player has to be shifted by the
            // same amount.
            const qreal swipe = item.key() == m_swipeKey ? m_swipeOffset : 0;
            const BubblePalette bubble = BubbleLook::of(item.mine, item.highlighted, chat, palette, scheme).palette;
            placements.append({item.key(), item.message,
                               layout.voice->translated(kMessageListSidePadding + swipe, top).toAlignedRect(),
                               VoiceBubbleColors{bubble.text, bubble.meta, bubble.accent, bubble.soft, bubble.strong}});
        });
    }
    m_voiceViews->place(placements);
}

void MessageListView::placeCallCards() {
    QList<CallCardOverlays::Placement> placements;
    if (m_model) {
        forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
            const MessageRow& item = rowAt(row);
            // The layout tells where the card goes and the row what it shows; both are needed.
            if (!layout.callCard || !item.callCard) {
                return;
            }
            const QRect card = layout.callCard->card.translated(kMessageListSidePadding, top).toAlignedRect();
            std::optional<QRect> action;
            if (layout.callCard->action) {
                // The action's rectangle is given relative to the card's corner: with the card at
                // (12, 300), an action at (20, 350) becomes (8, 50).
                action = layout.callCard->action->translated(kMessageListSidePadding, top).toAlignedRect().translated(-card.topLeft());
            }
            placements.append({item.key(), *item.callCard, card, action});
        });
    }
    m_callCards->place(placements);
}

// Finds what lies at a point in viewport coordinates. A quote and an attachment are noted
// separately, and the caller decides which of them comes first.
MessageListView::Hit MessageListView::hitAt(const QPointF& point) {
    Hit hit;
    forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
        const QPointF origin(kMessageListSidePadding, top);
        if (hit.row < 0 && !layout.bubble.isEmpty() && layout.bubble.translated(origin).contains(point)) {
            hit.row = row;
            hit.onBubble = true;
            hit.onQuote = layout.quote && layout.quote->translated(origin).contains(point);
            if (layout.attachments) {
                // Works on a copy, because the layout is shared with the cache and must keep its
                // coordinates relative to the row.
                BubbleAttachmentsLayout shown = *layout.attachments;
                shown.translate(origin);
                hit.onAttachment = hitBubbleAttachment(shown, point);
            }
        }
    });
    return hit;
}

std::optional<QRectF> MessageListView::bubbleRect(const QString& key) {
    std::optional<QRectF> rect;
    forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
        if (rowAt(row).key() == key && !layout.bubble.isEmpty()) {
            rect = layout.bubble.translated(kMessageListSidePadding, top);
        }
    });
    return rect;
}

std::optional<BubbleAttachmentsLayout> MessageListView::attachmentsOf(const QString& key) {
    std::optional<BubbleAttachmentsLayout> found;
    forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
        if (rowAt(row).key() == key && layout.attachments) {
            found = *layout.attachments;
            found->translate(QPointF(kMessageListSidePadding, top));
        }
    });
    return found;
}

// The common search behind the calls for the rectangle of a quote, a status mark, an upload or a
// whole item: part picks it from the layout, and the result is moved to viewport coordinates. A
// row out of sight, or one without that part, gives nullopt.
std::optional<QRectF> MessageListView::shownPart(const QString& key,
                                                 const std::function<std::optional<QRectF>(const MessageRowLayout&)>& part) {
    std::optional<QRectF> rect;
    forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
        if (rowAt(row).key() == key) {
            if (const std::optional<QRectF> found = part(layout)) {
                rect = found->translated(kMessageListSidePadding, top);
            }
        }
    });
    return rect;
}

std::optional<QRectF> MessageListView::quoteRect(const QString& key) {
    return shownPart(key, [](const MessageRowLayout& layout) { return layout.quote; });
}

std::optional<QRectF> MessageListView::statusIconRect(const QString& key) {
    return shownPart(key, [](const MessageRowLayout& layout) { return layout.statusIcon; });
}

std::optional<QRectF> MessageListView::uploadWaitRect(const QString& key) {
    return shownPart(key, [](const MessageRowLayout& layout) { return layout.uploadWait; });
}

std::optional<QString> MessageListView::statusLabelAt(const QPointF& point) {
    std::optional<QString> label;
    forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
        if (layout.statusIcon && layout.statusIcon->translated(kMessageListSidePadding, top).contains(point)) {
            label = statusLabelOf(rowAt(row).key());
        }
    });
    return label;
}

// A status mark with a rectangle proves that there is a model and that the row is in it, so the
// result of rowOf() is used below without a test. Outside a localizations scope there is no label.
std::optional<QString> MessageListView::statusLabelOf(const QString& key) {
    if (!LocalizationsScope::find(this) || !statusIconRect(key)) {
        return std::nullopt;
    }
    const MessageRow& item = rowAt(m_model->rowOf(key));
    return messageStatusLabel(appLocalizationsOf(this), item.message.status, item.read);
}

// The keys of the rows in sight, oldest first, without those that have neither a bubble nor a
// system line.
QStringList MessageListView::spokenKeys() {
    QStringList keys;
    for (const QString& key : visibleKeys()) {
        if (itemRect(key)) {
            keys.append(key);
        }
    }
    return keys;
}

std::optional<QRectF> MessageListView::itemRect(const QString& key) {
    return shownPart(key, [](const MessageRowLayout& layout) -> std::optional<QRectF> {
        if (layout.systemLine) {
            return layout.systemLine->box;
        }
        return layout.bubble.isEmpty() ? std::nullopt : std::optional(layout.bubble);
    });
}

// Puts together what a screen reader says: sender, text and time, as in "Sam: Hi, 10:15". A bubble
// without text is described by its attachments instead, and a system line is spoken as it stands,
// without the time. As with the status label, itemRect() has to find the row before it is looked
// up in the model.
std::optional<QString> MessageListView::spokenTextOf(const QString& key) {
    if (!LocalizationsScope::find(this) || !itemRect(key)) {
        return std::nullopt;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    const MessageRow& item = rowAt(m_model->rowOf(key));
    if (item.kind == MessageRow::Kind::systemLine) {
        return item.systemText;
    }
    QString said = bubbleTextOf(texts, item, MessageFonts::app()).value_or(BubbleText{}).text;
    if (said.isEmpty()) {
        // What it holds: the sent attachments, or the files still on their way.
        QList<ReplyMediaRef> refs = mediaRefsOf(item.message.media);
        for (const OutboxMedia& unsent : item.message.outboxMedia) {
            refs.append(ReplyMediaRef{unsent.file.kind, unsent.file.name});
        }
        said = mediaSummaryText(texts, refs);
    }
    if (item.senderName) {
        said = *item.senderName + QStringLiteral(": ") + said;
    }
    return said + QStringLiteral(", ") + item.timeText;
}

// Tool tips for the painted status marks, which are not widgets with a tip of their own. The
// position is already in viewport coordinates, and moving off a mark hides its tip.
bool MessageListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<QString> label = statusLabelAt(help->pos())) {
            QToolTip::showText(help->globalPos(), *label, viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// How far a row is in its highlighted look, from 0 to 1. Fading in from 0, it is at 0.25 after 50
// ms of 200; if it turns back there, another 100 ms give 0.25 * (1 - 0.5) = 0.125. A finished fade
// in stays in m_fades and keeps giving 1.
qreal MessageListView::highlightLevel(const QString& key) const {
    const auto fade = m_fades.constFind(key);
    if (fade == m_fades.cend()) {
        return 0;
    }
    const qreal t = shareOfTime(fade->start, m_clock->now(), kHighlightFade);
    return fade->in ? fade->from + (1 - fade->from) * t : fade->from * (1 - t);
}

void MessageListView::followHighlight(const MessageRow& row) {
    const auto fade = m_fades.constFind(row.key());
    const bool wasIn = fade != m_fades.cend() && fade->in;
    if (wasIn == row.highlighted) {
        return;
    }
    // The new fade starts from the level the old one has reached, so a highlight that is turned
    // round midway does not jump. That level is read before the insert replaces the old entry.
    m_fades.insert(row.key(), Fade{row.highlighted, highlightLevel(row.key()), m_clock->now()});
    // One ticker moves all fades, so a running one takes the new fade along.
    if (m_fadeTicker && m_fadeTicker->isActive()) {
        return;
    }
    m_fadeTicker = m_timers->startPeriodic(kMotionFrame, [this] {
        viewport()->update();
        const QDateTime now = m_clock->now();
        bool moving = false;
        for (auto it = m_fades.begin(); it != m_fades.end();) {
            const bool done = shareOfTime(it->start, now, kHighlightFade) >= 1;
            moving = moving || !done;
            // A finished fade out leaves the row as if it never was highlighted.
            it = done && !it->in ? m_fades.erase(it) : std::next(it);
        }
        // The repaint asked for above still shows the final state, so the ticker can stop here.
        // Rows that stay highlighted need no more ticks.
        if (!moving) {
            m_fadeTicker->cancel();
        }
    });
}

QStringList MessageListView::visibleKeys() {
    std::vector<std::pair<int, QString>> shown;
    forEachVisibleRow([&](int row, qreal, const MessageRowLayout&) { shown.emplace_back(row, rowAt(row).key()); });
    // The walk begins at the anchor and goes upward first; sorting by row number gives oldest to
    // newest.
    std::sort(shown.begin(), shown.end());
    QStringList keys;
    for (const auto& [row, key] : shown) {
        keys.append(key);
    }
    return keys;
}

// Works for rows out of sight too; they are laid out, and so measured, on demand.
std::shared_ptr<const MessageRowLayout> MessageListView::layoutOf(const QString& key) {
    const int row = m_model ? m_model->rowOf(key) : -1;
    return row < 0 ? nullptr : layoutAt(row);
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height leaves the line breaks as they are, so only a new width costs new layouts.
    // Either way the rows must be settled against the new bottom edge.
    if (viewport()->width() != m_measuredWidth) {
        forgetAllLayouts();
    }
    settle();
    syncScrollBar();
}

// The layouts hold texts in the old language, whose lengths and line breaks no longer fit. The
// anchor is kept, so the list stays at its place.
bool MessageListView::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        forgetAllLayouts();
        settle();
        syncScrollBar();
        viewport()->update();
    }
    return QAbstractScrollArea::event(event);
}

void MessageListView::wheelEvent(QWheelEvent* event) {
    stopGlide();
    // Touchpads can report pixels, which are used as they are. Otherwise 120 units are one notch,
    // which at 3 lines a notch scrolls 1 * 3 * 20 = 60 pixels.
    const bool pixels = !event->pixelDelta().isNull();
    const QPointF delta = pixels ? QPointF(event->pixelDelta())
                                 : QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * kWheelLinePixels;
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        // A sideways gesture over a bubble that can be answered swipes it.
        const Hit hit = hitAt(event->position());
        // A swipe under way stays with its row even when the pointer has left the bubble. One that
        // is already springing back does not count as under way.
        const bool swipingThis = !m_swipeKey.isEmpty() && m_swipeBack->state() != QAbstractAnimation::Running;
        if (swipingThis || (hit.onBubble && rowAt(hit.row).canReply && m_actions.reply)) {
            if (!swipingThis) {
                m_swipeKey = rowAt(hit.row).key();
                m_swipeOffset = 0;
            }
            m_swipeOffset = std::clamp<qreal>(m_swipeOffset + delta.x(), 0, viewport()->width() * kSwipeMaxShare);
            // A wheel has no release event, so each sideways step starts the idle timer again, and
            // the swipe ends when it runs out.
            m_wheelSwipeEnd->start();
            viewport()->update();
        }
        event->accept();
        return;
    }
    scrollBy(delta.y());
    event->accept();
}

// Scrolling is positive toward older messages, so the upward keys pass positive steps. A page in a
// height of 600 is 540, which leaves a strip of the old rows in sight. Any key stops a glide, even
// one that is then left to the base class.
void MessageListView::keyPressEvent(QKeyEvent* event) {
    stopGlide();
    const qreal page = viewportHeight() * kPageShare;
    switch (event->key()) {
    case Qt::Key_PageUp: scrollBy(page); break;
    case Qt::Key_PageDown: scrollBy(-page); break;
    case Qt::Key_Up: scrollBy(kLineStep); break;
    case Qt::Key_Down: scrollBy(-kLineStep); break;
    case Qt::Key_Home: scrollToOldestEnd(); break;
    case Qt::Key_End: scrollToNewestEnd(); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void MessageListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Hit hit = hitAt(event->position());
    if (!hit.onBubble) {
        m_press.reset();
        return;
    }
    const MessageRow& row = rowAt(hit.row);
    // The press keeps the row's key and not its number, since rows may come or go before the
    // button is released.
    m_press = Press{row.key(), event->position(), hit.onQuote, hit.onAttachment, row.canReply && bool(m_actions.reply), false, false};
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_press) {
        const Hit hit = hitAt(event->position());
        // The hand cursor is shown over a quote only where a tap on it would lead somewhere,
        // matching the test made on release.
        const bool quoteTaps = hit.onQuote && m_actions.quoteTap && !rowAt(hit.row).quote->deleted;
        viewport()->setCursor(quoteTaps || hit.onAttachment ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    const QPointF moved = event->position() - m_press->at;
    // Once set, this stays set: a press that strays and comes back is no longer a tap. The
    // distance is the sum of both directions, so (4, 3) counts as 7 and is past the limit.
    if (moved.manhattanLength() > kTapSlop) {
        m_press->moved = true;
    }
    // A move of (12, 6) starts a swipe, as 12 is over 10 and over 1.5 * 6 = 9. A move of (12, 9)
    // does not, as it would need more than 13.5 to the right.
    if (!m_press->swiping && m_press->canReply && moved.x() > kSwipeStart && moved.x() > 1.5 * std::abs(moved.y())) {
        m_press->swiping = true;
        // A spring back still running would overwrite the offset of the new swipe on its next
        // step.
        m_swipeBack->stop();
        m_swipeKey = m_press->key;
    }
    if (m_press->swiping) {
        m_swipeOffset = std::clamp<qreal>(moved.x(), 0, viewport()->width() * kSwipeMaxShare);
        viewport()->update();
    }
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_press || event->button() != Qt::LeftButton) {
        return;
    }
    // The press is taken out first, so it is gone on each way out of here and before any action
    // runs.
    const Press press = *std::exchange(m_press, std::nullopt);
    if (press.swiping) {
        finishSwipe();
        return;
    }
    // The row is looked up again by key: it may have moved since the press, and if it is gone the
    // tap does nothing.
    const int row = m_model->rowOf(press.key);
    if (press.moved || row < 0) {
        return;
    }
    // A copy of the row: an action may change the model under it.
    const MessageRowPtr item = m_model->itemAt(row);
    // The quote of a message that is gone leads nowhere: a tap on it is a tap on the bubble.
    if (press.onQuote && item->quote && !item->quote->deleted && m_actions.quoteTap) {
        m_actions.quoteTap(*item, *item->quote);
    } else if (press.onAttachment && press.onAttachment->kind == BubbleAttachmentHit::Kind::media && m_actions.openMedia) {
        m_actions.openMedia(*item, press.onAttachment->index);
    } else if (press.onAttachment && press.onAttachment->kind == BubbleAttachmentHit::Kind::file && m_actions.openFile) {
        m_actions.openFile(*item);
    } else if (m_actions.tap) {
        // Also the way out for a tap on a quote or an attachment whose own action is not set.
        m_actions.tap(*item);
    }
}

// Ends a swipe from either source, the release of the mouse or the idle timer of the wheel. With a
// side padding of, say, 10, a viewport of 520 has rows of 500, so the offset must reach 100 for an
// answer.
void MessageListView::finishSwipe() {
    if (m_swipeKey.isEmpty()) {
        return;
    }
    const int row = m_model->rowOf(m_swipeKey);
    const qreal rowWidth = viewport()->width() - 2 * kMessageListSidePadding;
    if (row >= 0 && m_swipeOffset >= kSwipeReplyShare * rowWidth && m_actions.reply) {
        // A copy: answering may change the model under the reference.
        const MessageRowPtr item = m_model->itemAt(row);
        m_actions.reply(*item);
    }
    // The row springs back; it is never dismissed.
    m_swipeBack->stop();
    // Starts from where the row is now. The key is cleared when the animation has finished, not
    // here.
    m_swipeBack->setStartValue(m_swipeOffset);
    m_swipeBack->setEndValue(0.0);
    m_swipeBack->start();
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
    Hit hit = hitAt(event->pos());
    if (!hit.onBubble && event->reason() == QContextMenuEvent::Keyboard) {
        // The context-menu key: the bubble under the pointer, else the newest one in sight.
        hit = hitAt(viewport()->mapFromGlobal(QCursor::pos()));
        if (!hit.onBubble) {
            forEachVisibleRow([&](int row, qreal top, const MessageRowLayout& layout) {
                // Takes the highest row number whose bubble ends inside the viewport, so a bubble
                // cut off at the bottom is passed over. The comparison is needed because the rows
                // are not visited in order.
                if (!layout.bubble.isEmpty() && layout.bubble.bottom() + top <= viewportHeight() && row > hit.row) {
                    hit.row = row;
                    hit.onBubble = true;
                }
            });
        }
    }
    if (hit.onBubble && m_actions.longPress) {
        const MessageRowPtr item = m_model->itemAt(hit.row);
        m_actions.longPress(*item);
    }
    event->accept();
}

// Gives the model a new set of rows in up to three steps, so that growth at either end reaches the
// view as rows added around those shown. With B C shown and A B C D to come, D is added first,
// then A, and then rows that are other objects than before are replaced. This works only if the
// rows shown stand in the new ones as one unbroken run; otherwise the whole list is set at once.
void showMessageRows(MessageListModel& model, std::vector<MessageRowPtr> rows) {
    const MessageRowList& shown = model.list();
    const qsizetype kept = shown.size();
    const qsizetype count = qsizetype(rows.size());
    // Where the rows shown start among the new ones.
    qsizetype head = 0;
    if (kept > 0) {
        const QString& firstKey = shown.at(0)->rowKey;
        // The bound stops the search where the rows shown would no longer fit: with 2 shown and 4
        // new ones, head ends at 3 if the key is not found, and the test below sees 3 + 2 > 4.
        while (head + kept <= count && rows[std::size_t(head)]->rowKey != firstKey) {
            ++head;
        }
    }
    const auto keptInPlace = [&] {
        for (qsizetype i = 0; i < kept; ++i) {
            const MessageRowPtr& row = rows[std::size_t(head + i)];
            if (row != shown.at(i) && row->rowKey != shown.at(i)->rowKey) {
                return false;
            }
        }
        return true;
    };
    // The order of these tests matters: keptInPlace() reads rows from head on and may run only
    // once it is known that enough of them are there.
    if (kept == 0 || head + kept > count || !keptInPlace()) {
        model.setList(MessageRowList(std::move(rows)));
        return;
    }
    // New rows first, so that a seam row changing its height does so among its new
    // neighbours, where the view keeps the rows in sight in place.
    MessageRowList next = shown;
    if (head + kept < count) {
        next.insert(next.size(), std::vector<MessageRowPtr>(rows.begin() + head + kept, rows.end()));
        model.setList(next);
    }
    if (head > 0) {
        next.insert(0, std::vector<MessageRowPtr>(rows.begin(), rows.begin() + head));
        model.setList(next);
    }
    for (qsizetype i = head; i < head + kept; ++i) {
        // Compares pointers, not contents: a row passed in as the same object is left alone.
        if (rows[std::size_t(i)] != next.at(i)) {
            next.replace(i, rows[std::size_t(i)]);
        }
    }
    model.setList(next);
}

} // namespace ravolin
