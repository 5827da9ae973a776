/*
 * Shows one medium of a post as a tappable tile and reacts when its thumbnail fails. showMedium
 * rebuilds the picture, video mark and placeholder only when the medium or its link changed; the
 * load then waits until the tile has a size, so either showMedium or a resize starts it. A failed
 * load puts up the placeholder, which queues a refetch of the post, and a fresh link given to
 * showMedium starts the tile over. The profile tile adds a tap that opens the viewer.
 */
#include "features/feed/ui/post_media_tile.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_container.h"
#include "core/theme/app_palette.h"
#include "core/ui/broken_image_box.h"
#include "features/feed/post_sync.h"
#include "features/feed/ui/feed_texts.h"
#include "features/feed/ui/image_viewer_screen.h"
#include "features/media/attachment_views.h"
#include "features/media/media_cache_manager.h"
#include "features/media/media_image_view.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

using namespace Qt::StringLiterals;

PostMediaRefreshPlaceholder::PostMediaRefreshPlaceholder(std::shared_ptr<PostSync> sync, Post post, qreal cornerRadius,
                                                         QWidget* parent)
    : QWidget(parent), m_radius(cornerRadius) {
    setObjectName(u"mediaRefreshPlaceholder"_s);
    // The tile underneath keeps its taps although the placeholder covers it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Not while it is being set up: its owner may still be changing the post it shows.
    QMetaObject::invokeMethod(
        this, [sync, post] { detach(sync->refetchIfStale(post), u"feed: media links not refreshed"_s); }, Qt::QueuedConnection);
}

void PostMediaRefreshPlaceholder::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.setClipPath(clip);
    paintBrokenImage(painter, rect(), palette.fieldFill, palette.textSecondary);
}

PostMediaTile::PostMediaTile(ProviderContainer& container, qreal cornerRadius, QWidget* parent)
    : TapTarget(parent), m_container(container), m_images(container.read(mediaCacheManagerProvider)), m_radius(cornerRadius) {
    setCursor(Qt::PointingHandCursor);
}

void PostMediaTile::showMedium(const Post& post, int index, int position, int total) {
    const PostMedia& medium = post.images.at(index);
    // Worked out before the members below are overwritten; on the first call m_post is empty, so
    // this is false.
    const bool sameMedium = m_post && m_post->id == post.id && m_index == index && m_url == medium.thumb.url;
    m_post = post;
    m_index = index;
    m_position = position;
    m_total = total;
    // Runs for the same medium too, as its position or the total in the label may have changed
    // while the picture stays.
    retranslate();
    if (sameMedium) {
        return;
    }
    // A new link of the same picture loads again: the one before may be what failed.
    m_url = medium.thumb.url;
    // The picture is made anew below, but a placeholder or video mark may not be, so those two
    // pointers are cleared: showPlaceholder and resizeEvent test them.
    delete m_image;
    delete m_placeholder;
    m_placeholder = nullptr;
    delete m_video;
    m_video = nullptr;
    m_image = new MediaImageView(MediaImageView::Fit::cover, MediaImageView::Placeholder::greyBox, this);
    m_image->setCornerRadius(m_radius);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->setGeometry(rect());
    m_image->setOnFailed([this] { showPlaceholder(); });
    m_image->show();
    if (medium.kind == PostMediaKind::video) {
        m_video = new VideoThumbnail(medium.image.id, medium.durationMs, this);
        m_video->show();
    }
    m_loadPending = true;
    loadWhenSized();
}

void PostMediaTile::loadWhenSized() {
    // Both showMedium and resizeEvent come here; the pending flag lets one load start per medium
    // shown, however often the tile is resized.
    if (!m_loadPending || width() <= 0 || height() <= 0 || !m_image) {
        return;
    }
    m_loadPending = false;
    const MediaLink& thumb = m_post->images.at(m_index).thumb;
    // The cache key comes from the media id, not the link, so a new link of the same picture keeps
    // the same key.
    m_image->setSource(std::make_shared<CachedNetworkImage>(m_images, QUrl(thumb.url), mediaCacheKey(thumb.id)));
}

void PostMediaTile::showPlaceholder() {
    // A second failure of the same medium adds no further placeholder, and so no further refetch.
    if (m_placeholder || !m_post) {
        return;
    }
    m_placeholder = new PostMediaRefreshPlaceholder(m_container.read(postSyncProvider), *m_post, m_radius, this);
    m_placeholder->setGeometry(rect());
    m_placeholder->show();
    if (m_video) {
        // The placeholder was created later and lies above its siblings; this puts the play mark
        // and length back on top.
        m_video->raise();
    }
}

void PostMediaTile::retranslate() {
    // A tile that is not yet under a scope gets no label here; event() tries again later.
    if (const LocalizationsScope* scope = LocalizationsScope::find(this); scope && m_post) {
        setAccessibleName(mediaItemLabel(scope->texts(), m_post->images.at(m_index).kind, m_position, m_total));
    }
}

bool PostMediaTile::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return TapTarget::event(event);
}

void PostMediaTile::resizeEvent(QResizeEvent* event) {
    TapTarget::resizeEvent(event);
    for (QWidget* part : {static_cast<QWidget*>(m_image), static_cast<QWidget*>(m_placeholder)}) {
        if (part) {
            part->setGeometry(rect());
        }
    }
    loadWhenSized();
}

ProfileMediaTile::ProfileMediaTile(ProviderContainer& container, const Post& post, int index, int position, int total, QWidget* parent)
    : PostMediaTile(container, kCornerRadius, parent) {
    setObjectName(u"profileMedia-"_s + QString::number(post.id) + u"-"_s + QString::number(index));
    showMedium(post, index, position, total);
    setOnTap([this] { detach(openPostMedia(), u"feed: media not opened"_s); });
}

QCoro::Task<> ProfileMediaTile::openPostMedia() {
    // Qualified to reach the free function: the plain name would find this member, which takes no
    // arguments. The post is present, as the constructor called showMedium.
    co_await ravolin::openPostMedia(this, container(), *post(), index());
}

} // namespace ravolin
