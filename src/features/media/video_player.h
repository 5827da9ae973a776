#pragma once

#include "core/util/error.h"

#include <QCoroTask>
#include <QPointer>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <functional>
#include <memory>

class QMediaPlayer;
class QVideoSink;

namespace ravolin {

// A video that could not be opened.
class VideoUnplayable : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("VideoUnplayable"); }
};

// The platform's player of one remote video, as the inline video view uses it.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    // Opens the video far enough to know its size and show its first frame; fails when
    // it cannot be opened.
    virtual QCoro::Task<> initialize() = 0;
    virtual bool isInitialized() const = 0;
    virtual bool isPlaying() const = 0;
    // Empty while there is no playback error.
    virtual QString errorDescription() const = 0;
    virtual QSize videoSize() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // The view the picture is drawn in, made once and owned by parent.
    virtual QWidget* pictureView(QWidget* parent) = 0;

signals:
    // Anything above changed.
    void changed();
};

using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>(const QUrl& url)>;

// The default player: Qt Multimedia's player; its frames are painted by a plain widget.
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

std::unique_ptr<VideoPlayer> defaultVideoPlayer(const QUrl& url);


} // namespace ravolin
