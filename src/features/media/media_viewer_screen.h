#pragma once

#include "core/async/lifetime.h"
#include "core/ui/image_source.h"
#include "features/chat/records/chat_media.h"
#include "features/media/video_view.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace ravolin {


// Builds a viewer page of a chat video: the video, and the operation that gives its
// fresh link.
using ChatVideoViewBuilder = std::function<QWidget*(const ChatMedia& video, VideoView::Refresh refresh, QWidget* parent)>;

// The default builder: a VideoView on Qt Multimedia's player.
ChatVideoViewBuilder defaultChatVideoViewBuilder(std::shared_ptr<AppLifecycle> lifecycle);

// Pages through the photos and videos of one chat message on black, with a "n / N"
// counter ("mediaCounter") in its bar. Photos zoom and come from the media cache under
// their media id, so a renewed link finds a cached photo again. A photo or video whose
// link stopped working asks refreshItems for fresh ones, at most once per link.
class MediaViewerScreen final : public QWidget {
    Q_OBJECT
public:
    using RefreshItems = std::function<QCoro::Task<std::optional<QList<ChatMedia>>>()>;

    MediaViewerScreen(QList<ChatMedia> items, int initialIndex, RefreshItems refreshItems, std::shared_ptr<CachedImageLoader> images,
                      ChatVideoViewBuilder videoBuilder, QWidget* parent = nullptr);
    ~MediaViewerScreen() override;

    // Called when the user closes the viewer.
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

    int currentIndex() const { return m_index; }
    const QList<ChatMedia>& items() const { return m_items; }
    bool isRefreshing() const { return m_refreshing; }
    void goTo(int index);

    // The fresh item with that id, or none: none when a refresh runs, when its link was
    // refreshed once already, or when the fresh list has no such item.
    QCoro::Task<std::optional<ChatMedia>> refreshItem(QString id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildPage(int index);
    void rebuildPage(int index);
    void showCounter();

    QList<ChatMedia> m_items;
    RefreshItems m_refreshItems;
    std::shared_ptr<CachedImageLoader> m_images;
    ChatVideoViewBuilder m_videoBuilder;
    std::function<void()> m_onClose;
    int m_index = 0;
    bool m_refreshing = false;
    QSet<QString> m_refreshedUrls;
    QStackedWidget* m_pages;
    QLabel* m_counter;
    QWidget* m_previous;
    QWidget* m_next;
    Lifetime m_lifetime;
};

} // namespace ravolin
