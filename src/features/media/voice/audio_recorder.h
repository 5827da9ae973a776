#pragma once

#include "core/util/export.h"

#include "core/util/error.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace ravolin {

// A recorder that could not do what it was asked: no sound came, the pipeline broke, the
// file was not finished in time.
class VoiceRecorderError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("VoiceRecorderError"); }
};

// The platform's audio recorder: one recording at a time, AAC-LC at 32 kbit/s, 16 kHz,
// one channel, in an MP4 file, with amplitude readings while it records. UI thread only.
class RAVOLIN_EXPORT AudioRecorder : public QObject {
    Q_OBJECT
public:
    ~AudioRecorder() override = default;

    // Whether the microphone can be used (here: whether it gives sound).
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into a new file at path; completes once sound flows into it.
    // Fails with VoiceRecorderError.
    virtual QCoro::Task<> start(QString path) = 0;
    // How far apart the amplitude readings are.
    virtual void setAmplitudeInterval(std::chrono::milliseconds interval) = 0;
    // Ends the recording and completes once its file is whole and closed: the file's
    // path, or none when nothing was recorded. Fails with VoiceRecorderError.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording and deletes its file.
    virtual QCoro::Task<> cancel() = 0;

signals:
    // The loudest sample since the last reading, in dBFS.
    void amplitude(double decibels);
};

} // namespace ravolin
