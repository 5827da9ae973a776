#pragma once

#include "core/util/error.h"
#include "core/util/export.h"

#include <QCoroTask>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <functional>
#include <memory>

namespace ravolin {

// A video that could not be opened.
class VideoUnplayable : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("VideoUnplayable"); }
};

// The platform's player of one remote video, as the inline video view uses it.
class RAVOLIN_EXPORT VideoPlayer : public QObject {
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

// The default player: Qt Multimedia's, in the media library. The library is opened (on
// the worker pool) when the first video is opened, not before; its picture view can be
// asked for at once and shows the picture once the library's player is there.
std::unique_ptr<VideoPlayer> defaultVideoPlayer(const QUrl& url);

} // namespace ravolin
