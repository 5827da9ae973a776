#pragma once

#include "core/async/lifetime.h"
#include "core/ui/app_lifecycle.h"
#include "features/feed/post.h"
#include "features/media/video_view.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace ravolin {

class CachedImageLoader;
class ProviderContainer;

// Builds a viewer page of a post's video: its address, and the operation that gives a
// fresh one.
using PostVideoViewBuilder = std::function<QWidget*(const QString& url, VideoView::Refresh refresh, QWidget* parent)>;

// The default builder: a VideoView on Qt Multimedia's player.
PostVideoViewBuilder postVideoViewBuilder(std::shared_ptr<AppLifecycle> lifecycle);

// Pages through the photos and videos of one post on black, with a "n / N" counter
// ("imageCounter") in its bar and the pages ("imagePages") below it; a page is made when
// it is first shown. Photos zoom and come from the media cache under their media id. A
// video whose link stopped working asks refreshItems for the post's media again; a fresh
// list of the same length takes the place of the items, one of another length is not
// used, and the asked video's fresh address is taken from it either way. A photo that
// fails shows its broken mark and asks for nothing.
class ImageViewerScreen final : public QWidget {
    Q_OBJECT
public:
    using RefreshItems = std::function<QCoro::Task<std::optional<QList<PostMedia>>>()>;

    ImageViewerScreen(QList<PostMedia> items, int initialIndex, RefreshItems refreshItems, std::shared_ptr<CachedImageLoader> images,
                      PostVideoViewBuilder videoBuilder, QWidget* parent = nullptr);
    ~ImageViewerScreen() override;

    // Called when the user closes the viewer.
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    int currentIndex() const { return m_index; }
    const QList<PostMedia>& items() const { return m_items; }
    void goTo(int index);
    // The page of index, once it has been made.
    QWidget* pageAt(int index) const { return m_made.value(index); }

    // The fresh address of the item whose file is mediaId, from a fresh list of the post's
    // media; none when no list came or it lacks the item.
    QCoro::Task<std::optional<QString>> refreshedUrl(QString mediaId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makePage(int index);
    void placeArrows();
    void close();

    QList<PostMedia> m_items;
    RefreshItems m_refreshItems;
    std::shared_ptr<CachedImageLoader> m_images;
    PostVideoViewBuilder m_videoBuilder;
    std::function<void()> m_onClose;
    int m_index = -1;
    QHash<int, QWidget*> m_made;
    QStackedWidget* m_pages;
    QLabel* m_counter;
    QWidget* m_previous;
    QWidget* m_next;
    Lifetime m_lifetime;
};

// Opens the viewer over context's window on media at index, with fresh lists from
// fetching post again (none when that fails).
void openPostMediaViewer(QWidget* context, ProviderContainer& container, const Post& post, QList<PostMedia> media, int index);

// A tap on a post's medium: the post's links are made fresh when one of them expires
// soon, then, while context is there, the viewer opens on the post's media at index.
QCoro::Task<> openPostMedia(QWidget* context, ProviderContainer& container, Post post, int index);

} // namespace ravolin
