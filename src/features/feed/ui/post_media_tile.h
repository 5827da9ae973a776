#pragma once

#include "core/ui/tap_target.h"
#include "features/feed/post.h"

#include <QPointer>
#include <memory>
#include <optional>

namespace ravolin {

class CachedImageLoader;
class MediaImageView;
class PostSync;
class ProviderContainer;
class VideoThumbnail;

// What a post's thumbnail shows when it did not load: the broken-image mark and, once on
// a later turn while it is still there, a fetch of the post again (at most once in a
// while per post), whose fresh links reach every list that shows the post.
class PostMediaRefreshPlaceholder final : public QWidget {
    Q_OBJECT
public:
    PostMediaRefreshPlaceholder(std::shared_ptr<PostSync> sync, Post post, qreal cornerRadius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};

// One photo or video of a post as a tile: its thumbnail cut to fill the tile, through the
// media cache under the thumbnail's media id (a plain box while it loads, the refresh
// placeholder when it fails), the play mark and length of a video, and the label "Photo
// n of N" for assistive technology.
class PostMediaTile : public TapTarget {
    Q_OBJECT
public:
    PostMediaTile(ProviderContainer& container, qreal cornerRadius, QWidget* parent = nullptr);

    // Shows medium index of post, labelled as position (from 1) of total.
    void showMedium(const Post& post, int index, int position, int total);
    bool showsPlaceholder() const { return m_placeholder != nullptr; }
    MediaImageView* image() const { return m_image; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    ProviderContainer& container() const { return m_container; }
    const std::optional<Post>& post() const { return m_post; }
    int index() const { return m_index; }

private:
    // Loads the thumbnail once the tile has its size, which the decoding follows.
    void loadWhenSized();
    void showPlaceholder();
    void retranslate();

    ProviderContainer& m_container;
    std::shared_ptr<CachedImageLoader> m_images;
    qreal m_radius;
    std::optional<Post> m_post;
    int m_index = 0;
    int m_position = 0;
    int m_total = 0;
    QString m_url;
    bool m_loadPending = false;
    MediaImageView* m_image = nullptr;
    VideoThumbnail* m_video = nullptr;
    PostMediaRefreshPlaceholder* m_placeholder = nullptr;
};

// A tile of a profile's "Photos and videos" grid ("profileMedia-" + post id + "-" +
// index): a tap opens the viewer on the post's media there.
class ProfileMediaTile final : public PostMediaTile {
    Q_OBJECT
public:
    // Corner radius of the tiles of a profile grid.
    static constexpr qreal kCornerRadius = 14;

    ProfileMediaTile(ProviderContainer& container, const Post& post, int index, int position, int total, QWidget* parent = nullptr);

    QCoro::Task<> openPostMedia();
};

} // namespace ravolin
