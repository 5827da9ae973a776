#pragma once

#include "core/async/lifetime.h"
#include "core/ui/picture_cache.h"
#include "features/chat/ui/call_card_overlays.h"
// moc cannot read the concepts of the standard library the model pulls in.
#ifndef Q_MOC_RUN
#include "core/state/keyed_list_model.h"
#endif
#include "features/chat/ui/message_row_layout.h"
#include "features/chat/ui/message_row_painter.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QHash>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class QVariantAnimation;
class QTimer;

namespace ravolin {

class CachedImageLoader;
class Clock;
class MessageListAccessibles;
class Timer;
class TimerFactory;
class VoiceMessageOverlays;
class VoiceMessagePlayerView;
class VoicePlayerController;

using MessageListModel = KeyedListModel<MessageRowPtr, MessageRowTraits>;
using MessageRowList = KeyedList<MessageRowPtr, MessageRowTraits>;

// Shows rows in model. When the rows shown come back as one run, in order, with new rows
// before or after it (a page of older messages, a message more), the model gets the new
// rows and then the rows that changed in that run, as edits of the list it shows: the
// update costs what changed, not what the list holds. Any other list is compared whole.
void showMessageRows(MessageListModel& model, std::vector<MessageRowPtr> rows);

// A room's messages, newest at the bottom, painted rather than built from widgets: only
// the rows in sight are laid out and painted, their layouts are kept for as long as they
// are near the viewport, and every other row costs its measured height alone.
//
// The view holds its place by a row: the row at the bottom edge of the viewport and how
// far its bottom lies from that edge. Older pages arriving above, new messages arriving
// below and rows far away being measured leave it where it is; at the newest end it stays
// at the newest end, so that new messages come into sight.
class MessageListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Actions {
        // The user scrolled within 200 px of the oldest end.
        std::function<void()> nearOldestEnd;
        // A bubble was swiped far enough to answer it.
        std::function<void(const MessageRow& row)> reply;
        std::function<void(const MessageRow& row)> tap;
        // A secondary click (the desktop's long press) on a bubble.
        std::function<void(const MessageRow& row)> longPress;
        std::function<void(const MessageRow& row, const QuotedReply& quote)> quoteTap;
        // A sent photo or video of a bubble was clicked: its index among the message's
        // photos and videos.
        std::function<void(const MessageRow& row, int index)> openMedia;
        // The sent file of a bubble was clicked.
        std::function<void(const MessageRow& row)> openFile;
        // A picture of a bubble did not load: its link may have expired.
        std::function<void(const MessageRow& row)> mediaLoadFailed;
    };

    explicit MessageListView(QWidget* parent = nullptr);
    ~MessageListView() override;

    void setModel(MessageListModel* model);
    MessageListModel* model() const { return m_model; }
    void setActions(Actions actions);
    // Loads the sender photos of group rooms; none shows initials only.
    void setPhotoLoader(std::shared_ptr<CachedImageLoader> loader);
    // How far the uploads of pending messages are (by client id), and which attachments
    // are being downloaded (by media id); the bubbles show both.
    void setAttachmentState(std::function<std::optional<double>(const QString& clientId)> uploadProgress,
                            std::function<bool(const QString& mediaId)> downloading);
    // While downloads run, their spinners turn.
    void setDownloadsRunning(bool running);
    // The room's voice player, which the voice messages in sight play through; none shows
    // sent voice messages without their player.
    void setVoicePlayer(VoicePlayerController* player);
    // What the buttons of the call cards run.
    void setCallCardAction(CallCardAction action);
    // The time that glides and highlight fades run on; the system's unless set.
    void setTime(std::shared_ptr<Clock> clock, std::shared_ptr<TimerFactory> timers);

    // Scrolling, in px from the newest end (0) towards the oldest.
    qreal scrollOffset() const;
    qreal maxScrollExtent() const;
    bool isAtNewestEnd() const { return m_atNewestEnd; }
    // Scrolls towards the oldest end by delta px (negative: towards the newest).
    void scrollBy(qreal delta);
    void scrollToNewestEnd();
    void scrollToOldestEnd();
    // Brings the row of key into the middle of the viewport; false when there is none.
    bool scrollToRow(const QString& key);
    // The same, gliding there over duration, then runs arrived; false (and nothing runs)
    // when there is no such row. A scroll by the user or another glide stops the glide.
    bool glideToRow(const QString& key, std::chrono::milliseconds duration, std::function<void()> arrived);
    bool isGliding() const { return m_glideTo.has_value(); }

    // What shows now, for tests and the benchmark.
    std::optional<QRectF> bubbleRect(const QString& key);
    std::optional<QRectF> quoteRect(const QString& key);
    std::optional<QRectF> statusIconRect(const QString& key);
    std::optional<QRectF> uploadWaitRect(const QString& key);
    // What the status mark of an own message under point says; none elsewhere.
    std::optional<QString> statusLabelAt(const QPointF& point);

    // What a screen reader hears: the keys of the bubbles and system lines in sight,
    // oldest first; what the row of key says, with its time; what the status mark of an
    // own bubble says (none for others' and for rows out of sight); and where the bubble
    // or line lies.
    QStringList spokenKeys();
    std::optional<QString> spokenTextOf(const QString& key);
    std::optional<QString> statusLabelOf(const QString& key);
    std::optional<QRectF> itemRect(const QString& key);
    MessageListAccessibles& accessibles() { return *m_accessibles; }
    // How far the row of key is into its highlighted look, 0 to 1.
    qreal highlightLevel(const QString& key) const;
    // The attachments of the row of key where they show, in viewport coordinates.
    std::optional<BubbleAttachmentsLayout> attachmentsOf(const QString& key);
    QStringList visibleKeys();
    // The live view over the voice message of the row of key, while it is in sight.
    VoiceMessagePlayerView* voiceViewOf(const QString& key) const;
    // The live view over the call card of the row of key, while it is in sight.
    CallCardView* callCardOf(const QString& key) const;
    int cachedLayoutCount() const { return int(m_layouts.size()); }
    int cachedPhotoCount() const { return int(m_pictures.size()); }
    // The layout of the row of key at the current width, made when needed.
    std::shared_ptr<const MessageRowLayout> layoutOf(const QString& key);
    // The window width that bubble widths follow; the view's own window unless set.
    void setScreenWidthOverride(std::optional<int> width);

signals:
    void scrolled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct CachedLayout {
        std::shared_ptr<const MessageRowLayout> layout;
        std::list<QString>::iterator use;
    };
    struct Press {
        QString key;
        QPointF at;
        bool onQuote = false;
        std::optional<BubbleAttachmentHit> onAttachment;
        bool canReply = false;
        bool swiping = false;
        bool moved = false;
    };
    struct Hit {
        int row = -1;
        bool onBubble = false;
        bool onQuote = false;
        std::optional<BubbleAttachmentHit> onAttachment;
    };

    const MessageRow& rowAt(int row) const { return *m_model->itemAt(row); }

    // Model signals.
    void rememberAnchor();
    void restoreAnchor(int fallbackRow);
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    void onRowsMoved();
    void onDataChanged(int first, int last);
    void onReset();

    // Place keeping.
    qreal heightOf(int row);
    qreal estimatedHeightOf(int row) const;
    qreal estimate() const;
    void settle();
    void afterScroll(bool byUser);
    void jumpToOffset(qreal offset);
    void syncScrollBar();
    int viewportHeight() const;
    int screenWidth() const;

    // Layouts and photos.
    std::shared_ptr<const MessageRowLayout> layoutAt(int row);
    void forgetLayout(const QString& key);
    void forgetAllLayouts();
    void trimCaches(int visibleRows);
    // Lays the live views of the voice messages in sight over their bubbles.
    void placeVoiceViews();
    // Lays the live views of the call cards in sight over them.
    void placeCallCards();
    const QImage* photoOf(const MediaLink& link);
    const QImage* pictureOf(const MessageRow& row, const BubbleMediaTile& tile);

    // Visits each row in sight with its index, the top of its layout and the layout.
    template <typename F>
    void forEachVisibleRow(F visit);
    // A rect of the layout of the row of key where it shows, in viewport coordinates.
    std::optional<QRectF> shownPart(const QString& key, const std::function<std::optional<QRectF>(const MessageRowLayout&)>& part);
    // Starts the fade of a row whose highlight changed since it was last painted.
    void followHighlight(const MessageRow& row);
    void stopGlide();
    Hit hitAt(const QPointF& point);
    void finishSwipe();

    MessageListModel* m_model = nullptr;
    Actions m_actions;
    std::shared_ptr<CachedImageLoader> m_photoLoader;
    std::optional<int> m_screenWidthOverride;

    // Measured heights at m_measuredWidth, by row; negative while not measured.
    std::vector<qreal> m_heights;
    int m_measuredWidth = 0;
    qreal m_measuredSum = 0;
    int m_measuredCount = 0;

    // The row at the viewport's bottom edge and the y of its bottom, in viewport px.
    int m_anchor = -1;
    qreal m_anchorBottom = 0;
    bool m_atNewestEnd = true;
    // Kept across a structural change of the model.
    QString m_anchorKey;
    bool m_wasAtNewestEnd = true;
    bool m_syncingScrollBar = false;

    // Layouts of the rows near the viewport, the most recently used first.
    QHash<QString, CachedLayout> m_layouts;
    std::list<QString> m_layoutUse;

    // Sender photos and attachment pictures.
    PictureCache m_pictures;
    std::function<std::optional<double>(const QString&)> m_uploadProgress;
    std::function<bool(const QString&)> m_downloading;
    QTimer* m_spinnerTicker;
    int m_spinnerAngle = 0;

    std::optional<Press> m_press;
    // The swiped row, how far it is out, and the animation bringing it back.
    QString m_swipeKey;
    qreal m_swipeOffset = 0;
    QVariantAnimation* m_swipeBack;
    // A horizontal scroll gesture over a bubble ends when no event came for a moment.
    QTimer* m_wheelSwipeEnd;

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerFactory> m_timers;
    // A glide to a row: where it started, where it goes, when it began and how long it takes.
    struct Glide {
        QString key;
        qreal from = 0;
        qreal to = 0;
        QDateTime start;
        std::chrono::milliseconds duration{0};
        std::function<void()> arrived;
    };
    std::optional<Glide> m_glideTo;
    std::unique_ptr<Timer> m_glide;
    // Rows fading into or out of their highlighted look: whether they go in, and since when.
    struct Fade {
        bool in = false;
        qreal from = 0;
        QDateTime start;
    };
    QHash<QString, Fade> m_fades;
    std::unique_ptr<Timer> m_fadeTicker;

    std::unique_ptr<MessageListAccessibles> m_accessibles;
    std::unique_ptr<VoiceMessageOverlays> m_voiceViews;
    std::unique_ptr<CallCardOverlays> m_callCards;

    Lifetime m_lifetime;
};

} // namespace ravolin
