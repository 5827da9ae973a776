#pragma once

#include "features/media/video_player.h"

#include <QPointer>
#include <memory>

class QMediaPlayer;
class QVideoSink;

namespace ravolin {

// Qt Multimedia's player of one video; its frames are painted by a plain widget. Lives in
// the media library: the app reaches it through defaultVideoPlayer.
class QtVideoPlayer final : public VideoPlayer {
    Q_OBJECT
public:
    explicit QtVideoPlayer(QUrl url);
    ~QtVideoPlayer() override;

    QCoro::Task<> initialize() override;
    bool isInitialized() const override { return m_initialized; }
    bool isPlaying() const override;
    QString errorDescription() const override;
    QSize videoSize() const override;
    qint64 positionMs() const override;
    qint64 durationMs() const override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    QWidget* pictureView(QWidget* parent) override;

private:
    QUrl m_url;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QVideoSink> m_sink;
    // Owned by the view it was made for; removed with the player.
    QPointer<QWidget> m_view;
    bool m_initialized = false;
};

} // namespace ravolin
