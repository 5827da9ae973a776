#pragma once

#include "core/util/export.h"

#include "core/util/error.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace ravolin {

// A voice message that cannot be played: its file is too large or does not load in time.
class VoicePlaybackError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("VoicePlaybackError"); }
};

// The player of one voice message's audio, made for its media link. UI thread only;
// changed() tells of every change of the readings.
class RAVOLIN_EXPORT AudioPlaybackHandle : public QObject {
    Q_OBJECT
public:
    ~AudioPlaybackHandle() override = default;

    // Loads the audio; completes once it can play. Fails when it cannot.
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seekTo(std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<> setPlaybackSpeed(double speed) = 0;
    // Stops and lets go of the audio.
    virtual QCoro::Task<> dispose() = 0;

    virtual bool isPlaying() const = 0;
    // Played to its end.
    virtual bool isCompleted() const = 0;
    virtual bool hasError() const = 0;
    virtual std::chrono::milliseconds duration() const = 0;
    virtual std::chrono::milliseconds position() const = 0;

signals:
    void changed();
};

using AudioPlaybackHandleFactory = std::function<std::shared_ptr<AudioPlaybackHandle>(QUrl link)>;

} // namespace ravolin
