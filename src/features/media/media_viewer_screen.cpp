/*
 * Shows a message's photos and videos as one page each in a stack whose positions match m_items,
 * so one index serves the list, the pages and the counter. Arrow buttons, keys and the constructor
 * change page through goTo, which pauses the video being left. When a link fails, the page calls
 * refreshItem, which fetches the whole list again, updates m_items in place and has rebuildPage
 * swap the photos whose link changed. Item order and count stay fixed, which is what keeps stack
 * positions valid across a refresh.
 */
#include "features/media/media_viewer_screen.h"

#include "core/async/detach.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "features/media/zoomable_image_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The bar's height and the side of its buttons.
constexpr int kBarHeight = 56;
constexpr int kButton = 44;

// A white icon button for the black viewer.
class ViewerButton final : public QWidget {
public:
    ViewerButton(AppIcon icon, bool mirrored, const QString& key, std::function<void()> onPress, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_mirrored(mirrored), m_onPress(std::move(onPress)) {
        setObjectName(key);
        setFixedSize(kButton, kButton);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A dark disc keeps the mark readable over a light photo.
        painter.setBrush(QColor(0, 0, 0, underMouse() ? 150 : 100));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        // Flips the x axis within the button: x becomes width - x, so the icon's span of 10 to 34
        // in a 44 wide button maps onto itself and just the drawing is mirrored.
        if (m_mirrored) {
            painter.translate(width(), 0);
            painter.scale(-1, 1);
        }
        paintAppIcon(painter, m_icon, QRectF(10, 10, width() - 20, height() - 20), Qt::white);
    }
    // The disc's darkness depends on underMouse(), so entering and leaving must each ask for a
    // repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release, and not when the pointer was dragged off the button first, so a press
        // can be abandoned.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onPress();
        }
    }

private:
    AppIcon m_icon;
    bool m_mirrored;
    std::function<void()> m_onPress;
};

} // namespace

ChatVideoViewBuilder defaultChatVideoViewBuilder(std::shared_ptr<AppLifecycle> lifecycle) {
    // The lambda keeps its own share of lifecycle, since it is called for pages long after this
    // function has returned.
    return [lifecycle](const ChatMedia& video, VideoView::Refresh refresh, QWidget* parent) -> QWidget* {
        return new VideoView(video.url, std::move(refresh), defaultVideoPlayer, lifecycle, parent);
    };
}

MediaViewerScreen::MediaViewerScreen(QList<ChatMedia> items, int initialIndex, RefreshItems refreshItems,
                                     std::shared_ptr<CachedImageLoader> images, ChatVideoViewBuilder videoBuilder, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_refreshItems(std::move(refreshItems)), m_images(std::move(images)),
      m_videoBuilder(std::move(videoBuilder)) {
    setObjectName(u"mediaViewer"_s);
    // Without a focus policy the viewer could not take keyboard focus by click or Tab, and
    // keyPressEvent depends on having it.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kBarHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 6, 16, 6);
    // m_onClose is looked up at press time because setOnClose can first be called after
    // construction; until then the button does nothing.
    barRow->addWidget(new ViewerButton(AppIcon::arrowBack, false, u"closeViewer"_s, [this] {
        if (m_onClose) {
            m_onClose();
        }
    }, bar));
    m_counter = new QLabel(bar);
    m_counter->setObjectName(u"mediaCounter"_s);
    m_counter->setFont(TextStyle(18, QFont::DemiBold).font());
    QPalette white = m_counter->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_counter->setPalette(white);
    barRow->addSpacing(8);
    barRow->addWidget(m_counter);
    barRow->addStretch();

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"mediaPages"_s);
    // Every page is built up front and in list order, giving page i the stack index i that goTo
    // and rebuildPage count on.
    for (int i = 0; i < m_items.size(); ++i) {
        m_pages->addWidget(buildPage(i));
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_pages, 1);

    // The arrows are children of the stack but not pages of it: they float above the current page,
    // and showCounter has to place and raise them.
    m_previous = new ViewerButton(AppIcon::chevronRight, true, u"previousMedia"_s, [this] { goTo(m_index - 1); }, m_pages);
    m_next = new ViewerButton(AppIcon::chevronRight, false, u"nextMedia"_s, [this] { goTo(m_index + 1); }, m_pages);
    // An out-of-range start lands on the nearest item: with 3 items, 7 becomes 2 and -1 becomes 0.
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs low <= high;
    // goTo(0) then returns at once.
    goTo(std::clamp(initialIndex, 0, std::max(0, static_cast<int>(m_items.size()) - 1)));
}

MediaViewerScreen::~MediaViewerScreen() = default;

// Makes the page for m_items[index] without adding it to the stack; the caller inserts it. The
// callbacks capture the item's id by value, not the item or its link, because a refresh overwrites
// m_items while the page lives on.
QWidget* MediaViewerScreen::buildPage(int index) {
    const ChatMedia& item = m_items[index];
    if (item.kind == ChatMediaKind::video) {
        // The page hands a failed link back through this callback and gets just the new link as
        // its answer. That is why rebuildPage can leave video pages in place.
        QWidget* video = m_videoBuilder(
            item,
            [this, id = item.id]() -> QCoro::Task<std::optional<QString>> {
                const std::optional<ChatMedia> fresh = co_await refreshItem(id);
                co_return fresh ? std::optional<QString>(fresh->url) : std::nullopt;
            },
            nullptr);
        video->setObjectName(u"video-"_s + item.id);
        return video;
    }
    auto* photo = new ZoomableImageView();
    // The link in this name is compared by rebuildPage to tell whether the page is out of date, so
    // the two must use the same form.
    photo->setObjectName(u"page-"_s + item.url);
    photo->image()->setObjectName(u"large-"_s + item.id);
    photo->image()->setOnFailed([this, id = item.id] {
        // The inner coroutine takes the viewer and id as parameters, which are copied into its
        // frame. Captures would belong to the lambda object and could be gone when the coroutine
        // resumes. The refreshed item is dropped, since refreshItem itself rebuilds the page.
        detach(
            [](MediaViewerScreen* viewer, QString id) -> QCoro::Task<> {
                const std::optional<ChatMedia> fresh = co_await viewer->m_lifetime.guard(viewer->refreshItem(id));
                (void)fresh;
            }(this, id),
            u"media: photo link not refreshed"_s);
    });
    // The source is set last, so the failure handler is already in place when loading starts.
    photo->image()->setSource(std::make_shared<CachedNetworkImage>(m_images, QUrl(item.url), mediaCacheKey(item.id)));
    return photo;
}

void MediaViewerScreen::rebuildPage(int index) {
    QWidget* old = m_pages->widget(index);
    if (!old) {
        return;
    }
    // A photo's page is keyed by its link: a new link makes a new page that loads again.
    if (m_items[index].kind != ChatMediaKind::image || old->objectName() == u"page-"_s + m_items[index].url) {
        return;
    }
    // The new page goes in before the old one comes out, so the stack is not emptied even with a
    // single item. The old page sits at index + 1 in between.
    QWidget* fresh = buildPage(index);
    m_pages->insertWidget(index, fresh);
    m_pages->removeWidget(old);
    // Deletion waits for the event loop, because the refresh was possibly started from a callback
    // of this very page.
    old->deleteLater();
    // Taking out the page on show makes the stack switch to a neighbour, so the new page has to be
    // selected again.
    if (index == m_index) {
        m_pages->setCurrentIndex(index);
    }
    // The inserted page would otherwise lie over the arrows.
    m_previous->raise();
    m_next->raise();
}

// Fetches the whole list once and applies it to every item, though one id asked for it. id is
// taken by value so that it survives the suspension.
QCoro::Task<std::optional<ChatMedia>> MediaViewerScreen::refreshItem(QString id) {
    const auto current = std::find_if(m_items.begin(), m_items.end(), [&](const ChatMedia& item) { return item.id == id; });
    // Returning before the link is recorded lets a link that failed during another refresh ask
    // again later.
    if (current == m_items.end() || m_refreshing) {
        co_return std::nullopt;
    }
    // Copied because current points into m_items and is not to be relied on across the await.
    const QString url = current->url;
    if (m_refreshedUrls.contains(url)) {
        co_return std::nullopt;
    }
    // Recorded before the fetch, so a fetch that fails also uses up the link's one try. If link A
    // is renewed to B, B gets a try of its own; if the server answers A again, the next failure
    // stops here.
    m_refreshedUrls.insert(url);
    m_refreshing = true;
    std::optional<QList<ChatMedia>> fresh;
    try {
        fresh = co_await m_lifetime.guard(m_refreshItems());
    } catch (const LifetimeEnded&) {
        // Once the lifetime has ended the members may be gone, so this path leaves m_refreshing
        // alone, unlike the one below.
        throw;
    } catch (...) {
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
    if (!fresh) {
        co_return std::nullopt;
    }
    QHash<QString, ChatMedia> byId;
    for (const ChatMedia& item : *fresh) {
        byId.insert(item.id, item);
    }
    std::optional<ChatMedia> asked;
    for (int i = 0; i < m_items.size(); ++i) {
        const auto found = byId.constFind(m_items[i].id);
        // An item absent from the fresh list keeps its old data and its place, so that indexes do
        // not shift.
        if (found == byId.constEnd()) {
            continue;
        }
        m_items[i] = *found;
        if (found->id == id) {
            asked = *found;
        }
    }
    for (int i = 0; i < m_items.size(); ++i) {
        rebuildPage(i);
    }
    co_return asked;
}

// Ignores an index outside the list, which lets the arrows and keys pass m_index - 1 or + 1
// unchecked at either end.
void MediaViewerScreen::goTo(int index) {
    if (m_items.isEmpty() || index < 0 || index >= m_items.size()) {
        return;
    }
    // Must run before the switch, while currentWidget() is still the page being left. Photos, and
    // video pages that are not a VideoView, fail the cast and are skipped.
    if (auto* previous = qobject_cast<VideoView*>(m_pages->currentWidget()); previous && previous->player() && previous->player()->isPlaying()) {
        previous->player()->pause();
    }
    m_index = index;
    m_pages->setCurrentIndex(index);
    showCounter();
}

void MediaViewerScreen::showCounter() {
    const int count = static_cast<int>(m_items.size());
    m_counter->setText(QString::number(m_index + 1) + u" / "_s + QString::number(count));
    // The arrows belong to no layout, so their position is worked out here: in an 800 x 600 page
    // area they sit at y = (600 - 44) / 2 = 278, with the right one at x = 800 - 44 - 12 = 744.
    const int middle = (m_pages->height() - kButton) / 2;
    m_previous->move(12, middle);
    m_next->move(m_pages->width() - kButton - 12, middle);
    m_previous->setVisible(m_index > 0);
    m_next->setVisible(m_index < count - 1);
    // Selecting a page brings it to the front of the stack, so the arrows are lifted above it
    // again.
    m_previous->raise();
    m_next->raise();
}

void MediaViewerScreen::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        goTo(m_index - 1);
        return;
    case Qt::Key_Right:
        goTo(m_index + 1);
        return;
    case Qt::Key_Escape:
        if (m_onClose) {
            m_onClose();
        }
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MediaViewerScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
    // There is no resize handler: a resize repaints the viewer, and this call then puts the arrows
    // back in the middle.
    showCounter();
}

} // namespace ravolin
