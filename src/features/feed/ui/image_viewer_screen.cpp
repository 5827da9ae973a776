/*
 * Shows one post's photos and videos full screen, one page at a time, and opens that viewer from a
 * feed. Arrows, keys and the constructor change the page through goTo, which makes a page at its
 * first showing and keeps it for the viewer's life. A video page calls back into refreshedUrl for
 * a new address, and that may also renew the items from which later pages are made. The open
 * functions at the end supply the refresh operation, the image loader and the video builder.
 */
#include "features/feed/ui/image_viewer_screen.h"

#include "core/async/object_lifetime.h"
#include "core/state/provider_container.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/full_screen_page.h"
#include "features/feed/post_sync.h"
#include "features/feed/ui/round_icon_button.h"
#include "features/media/media_cache_manager.h"
#include "features/media/zoomable_image_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The bar's height, and the side of the round buttons on black.
constexpr int kBarHeight = 56;
constexpr int kRoundButton = 44;

} // namespace

// The returned builder shares ownership of lifecycle, so it may outlive the caller's own pointer.
PostVideoViewBuilder postVideoViewBuilder(std::shared_ptr<AppLifecycle> lifecycle) {
    return [lifecycle](const QString& url, VideoView::Refresh refresh, QWidget* parent) -> QWidget* {
        return new VideoView(url, std::move(refresh), defaultVideoPlayer, lifecycle, parent);
    };
}

ImageViewerScreen::ImageViewerScreen(QList<PostMedia> items, int initialIndex, RefreshItems refreshItems,
                                     std::shared_ptr<CachedImageLoader> images, PostVideoViewBuilder videoBuilder, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_refreshItems(std::move(refreshItems)), m_images(std::move(images)),
      m_videoBuilder(std::move(videoBuilder)) {
    setObjectName(u"imageViewer"_s);
    setFocusPolicy(Qt::StrongFocus);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(kBarHeight);
    auto* barRow = new QHBoxLayout(bar);
    // Margins of 6 above and below leave 56 - 12 = 44, exactly the side of the round button.
    barRow->setContentsMargins(8, 6, 16, 6);
    barRow->setSpacing(8);
    auto* closeButton = new RoundIconButton(AppIcon::arrowBack, kRoundButton, u"closeImageViewer"_s, bar);
    closeButton->setOnTap([this] { close(); });
    barRow->addWidget(closeButton);
    m_counter = new QLabel(bar);
    m_counter->setObjectName(u"imageCounter"_s);
    m_counter->setFont(TextStyle(18, QFont::DemiBold).font());
    m_counter->setTextFormat(Qt::PlainText);
    QPalette white = m_counter->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_counter->setPalette(white);
    barRow->addWidget(m_counter);
    barRow->addStretch();

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(u"imagePages"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_pages, 1);

    // The arrows are children of the stack but are not added as pages, so they float over
    // whichever page is current and placeArrows must position them by hand.
    auto* previous = new RoundIconButton(AppIcon::chevronRight, kRoundButton, u"previousImage"_s, m_pages, 180);
    previous->setOnTap([this] { goTo(m_index - 1); });
    auto* next = new RoundIconButton(AppIcon::chevronRight, kRoundButton, u"nextImage"_s, m_pages);
    next->setOnTap([this] { goTo(m_index + 1); });
    m_previous = previous;
    m_next = next;
    // This comes last because goTo uses the stack, the counter and both arrows. An index of 4 with
    // three items opens item 2; with no items the clamp gives 0, which goTo turns down, and no
    // page is made.
    goTo(std::clamp(initialIndex, 0, std::max(0, int(m_items.size()) - 1)));
}

ImageViewerScreen::~ImageViewerScreen() = default;

// Expects a valid index. The page is made without a parent and gets one when goTo adds it to the
// stack.
QWidget* ImageViewerScreen::makePage(int index) {
    const PostMedia& item = m_items[index];
    if (item.kind == PostMediaKind::video) {
        // The callback holds the media id rather than the index or address, so the item can still
        // be found in a fresh list with another order or length.
        QWidget* video = m_videoBuilder(item.image.url, [this, id = item.image.id] { return refreshedUrl(id); }, nullptr);
        video->setObjectName(u"video-"_s + item.image.id);
        return video;
    }
    auto* photo = new ZoomableImageView();
    photo->image()->setObjectName(u"large-"_s + item.image.id);
    // The cache key comes from the media id and not from the address, so a renewed link to the
    // same photo keeps its key.
    photo->image()->setSource(std::make_shared<CachedNetworkImage>(m_images, QUrl(item.image.url), mediaCacheKey(item.image.id)));
    return photo;
}

// mediaId is taken by value because the coroutine still needs it after suspending, when a caller's
// string could be gone.
QCoro::Task<std::optional<QString>> ImageViewerScreen::refreshedUrl(QString mediaId) {
    const std::optional<QList<PostMedia>> fresh = co_await m_lifetime.guard(m_refreshItems());
    if (!fresh) {
        co_return std::nullopt;
    }
    // The pages stand for the items as opened: a list of another length is not theirs.
    if (fresh->size() == m_items.size()) {
        // Pages already made are left as they are; only pages made after this read the new
        // addresses.
        m_items = *fresh;
    }
    for (const PostMedia& item : *fresh) {
        if (item.image.id == mediaId) {
            co_return item.image.url;
        }
    }
    co_return std::nullopt;
}

// Ignores an index outside the items and the current one, so arrows and keys can pass m_index - 1
// or m_index + 1 unchecked. At the first call m_index is -1, which lets index 0 through.
void ImageViewerScreen::goTo(int index) {
    if (index < 0 || index >= m_items.size() || index == m_index) {
        return;
    }
    // A page left behind stays alive in the stack, so its video would play on unseen. At the first
    // call value(-1) gives null and nothing is paused.
    if (auto* playing = qobject_cast<VideoView*>(m_made.value(m_index)); playing && playing->player() && playing->player()->isPlaying()) {
        playing->player()->pause();
    }
    m_index = index;
    if (!m_made.contains(index)) {
        QWidget* page = makePage(index);
        m_made.insert(index, page);
        m_pages->addWidget(page);
    }
    m_pages->setCurrentWidget(m_made.value(index));
    m_counter->setText(QString::number(index + 1) + u" / "_s + QString::number(m_items.size()));
    placeArrows();
}

// Centres the arrows vertically, so a stack 600 high puts them at (600 - 44) / 2 = 278. An arrow
// with nowhere to lead is hidden, which with a single item means both.
void ImageViewerScreen::placeArrows() {
    const int middle = (m_pages->height() - kRoundButton) / 2;
    m_previous->move(12, middle);
    m_next->move(m_pages->width() - kRoundButton - 12, middle);
    m_previous->setVisible(m_index > 0);
    m_next->setVisible(m_index < m_items.size() - 1);
    // A page added after the arrows lies above them, so they are raised again at each page change.
    m_previous->raise();
    m_next->raise();
}

// Only reports the wish to close; hiding or deleting the viewer is up to the callback.
void ImageViewerScreen::close() {
    if (m_onClose) {
        m_onClose();
    }
}

void ImageViewerScreen::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: goTo(m_index - 1); return;
    case Qt::Key_Right: goTo(m_index + 1); return;
    case Qt::Key_Escape: close(); return;
    default: QWidget::keyPressEvent(event);
    }
}

void ImageViewerScreen::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Qt::black);
}

// No layout holds the arrows, so each new size has to place them again.
void ImageViewerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeArrows();
}

void openPostMediaViewer(QWidget* context, ProviderContainer& container, const Post& post, QList<PostMedia> media, int index) {
    if (media.isEmpty()) {
        return;
    }
    const std::shared_ptr<PostSync> sync = container.read(postSyncProvider);
    // The viewer keeps this operation and may run it long after this function returned, so it owns
    // a copy of the post and a share of sync.
    auto refresh = [sync, post]() -> QCoro::Task<std::optional<QList<PostMedia>>> {
        const std::optional<Post> fresh = co_await sync->refetch(post);
        co_return fresh ? std::optional<QList<PostMedia>>(fresh->images) : std::nullopt;
    };
    auto* viewer = new ImageViewerScreen(std::move(media), index, std::move(refresh), container.read(mediaCacheManagerProvider),
                                         postVideoViewBuilder(container.read(appLifecycleProvider)));
    // Closing starts inside the viewer's own button or key handler, so deletion waits for the
    // event loop instead of destroying the object under that handler.
    viewer->setOnClose([viewer] { viewer->deleteLater(); });
    showFullScreenPage(context, viewer);
}

QCoro::Task<> openPostMedia(QWidget* context, ProviderContainer& container, Post post, int index) {
    const std::shared_ptr<PostSync> sync = container.read(postSyncProvider);
    const Post fresh = co_await lifetimeOf(context).guard(sync->refreshIfExpiring(std::move(post)));
    // The media come from the refreshed post while index was chosen on the earlier one; the viewer
    // clamps it if the list became shorter.
    openPostMediaViewer(context, container, fresh, fresh.images, index);
}

} // namespace ravolin
