#pragma once

#include "core/async/lifetime.h"
#include "core/ui/app_lifecycle.h"
#include "features/media/video_player.h"

#include <QWidget>
#include <optional>

class QSlider;

namespace ravolin {

class ProgressSpinner;

// Plays one remote video inside a viewer page: a spinner while it opens, then the
// picture at its own aspect ratio with a play mark and a progress bar; a tap plays or
// pauses. When the video cannot be opened it asks onRefresh for a fresh link and starts
// over with it; when no new link comes, or after kMaxRefreshes fresh links that did not
// open either, it shows its error mark ("videoError"). It pauses whenever the app
// leaves the foreground and never starts by itself.
class VideoView final : public QWidget {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<std::optional<QString>>()>;

    // Fresh links tried for one view: an owner that hands out a new link every time
    // still ends in the error mark.
    static constexpr int kMaxRefreshes = 2;

    VideoView(QString source, Refresh onRefresh, VideoPlayerFactory playerFactory, std::shared_ptr<AppLifecycle> lifecycle,
              QWidget* parent = nullptr);
    ~VideoView() override;

    VideoPlayer* player() const { return m_player.get(); }
    bool hasFailed() const { return m_failed; }
    QString currentUrl() const { return m_url; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void open(const QString& url);
    QCoro::Task<> initialize(VideoPlayer* player, QString url);
    QCoro::Task<> retryWithFreshUrl(QString oldUrl);
    void releasePlayer();
    void update();
    void layOut();
    QRect pictureRect() const;

    Refresh m_onRefresh;
    VideoPlayerFactory m_playerFactory;
    std::shared_ptr<AppLifecycle> m_lifecycle;
    std::unique_ptr<VideoPlayer> m_player;
    QString m_url;
    bool m_failed = false;
    int m_refreshes = 0;
    ProgressSpinner* m_spinner;
    QWidget* m_errorMark;
    QWidget* m_playMark;
    QSlider* m_progress;
    QWidget* m_picture = nullptr;
    QMetaObject::Connection m_playerLink;
    QMetaObject::Connection m_lifecycleLink;
    Lifetime m_lifetime;
};

} // namespace ravolin
