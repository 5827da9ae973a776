#pragma once

#include "core/async/completer.h"
#include "features/chat/records/chat_message.h"
#include "features/media/voice/audio_playback_handle.h"
#include "features/media/voice/audio_recorder.h"
#include "features/media/voice/voice_player_controller.h"
#include "features/media/voice/voice_recorder_controller.h"
#include "support/fake_time.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>
#include <QtEndian>
#include <memory>
#include <optional>

namespace ravolin::test {

// An MP4 file whose movie header gives durationMs (in a time scale of 1000), padded with
// media data to size bytes when that is larger.
inline QByteArray voiceFileBytes(quint32 durationMs, qint64 size = 0) {
    const auto box = [](const char* type, const QByteArray& payload) {
        QByteArray bytes(4, '\0');
        qToBigEndian(quint32(payload.size() + 8), bytes.data());
        return bytes + QByteArray(type, 4) + payload;
    };
    QByteArray header(20, '\0');
    qToBigEndian(quint32(1000), header.data() + 12);
    qToBigEndian(durationMs, header.data() + 16);
    QByteArray file = box("ftyp", QByteArrayLiteral("M4A \0\0\0\0")) + box("moov", box("mvhd", header));
    const qint64 padding = size - file.size() - 8;
    return padding >= 0 ? file + box("mdat", QByteArray(padding, 'a')) : file;
}

// A platform recorder that records nothing: it writes the files a real one would (an
// empty file at the start, an MP4 of the time it ran at the stop) and can be told to
// refuse, fail or hold any step. Every call is noted.
class FakeAudioRecorder final : public AudioRecorder {
public:
    explicit FakeAudioRecorder(std::shared_ptr<FakeTime> time) : m_time(std::move(time)) {}

    QStringList calls;
    bool permitted = true;
    bool permissionFails = false;
    bool startFails = false;
    bool stopFails = false;
    bool stopKeepsNothing = false;
    // What the stopped file's header says, instead of the time the recording ran.
    std::optional<quint32> headerMs;
    // The stopped file's size, when larger than the header needs.
    qint64 fileSize = 0;
    // While set, the step waits for it.
    std::optional<Completer<void>> permissionGate;
    std::optional<Completer<void>> startGate;
    std::optional<Completer<void>> stopGate;
    std::chrono::milliseconds amplitudeInterval{0};

    QCoro::Task<bool> hasPermission() override {
        calls << QStringLiteral("permission");
        if (permissionGate) {
            co_await permissionGate->future();
        }
        if (permissionFails) {
            throw VoiceRecorderError(QStringLiteral("no answer"));
        }
        co_return permitted;
    }

    QCoro::Task<> start(QString path) override {
        calls << QStringLiteral("start");
        if (startGate) {
            co_await startGate->future();
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        if (startFails) {
            throw VoiceRecorderError(QStringLiteral("no sound"));
        }
        m_path = path;
        m_startedAt = m_time->now();
    }

    void setAmplitudeInterval(std::chrono::milliseconds interval) override { amplitudeInterval = interval; }

    QCoro::Task<std::optional<QString>> stop() override {
        calls << QStringLiteral("stop");
        if (stopGate) {
            co_await stopGate->future();
        }
        const QString path = std::exchange(m_path, {});
        if (stopFails) {
            throw VoiceRecorderError(QStringLiteral("not finished"));
        }
        if (stopKeepsNothing || path.isEmpty()) {
            co_return std::nullopt;
        }
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(voiceFileBytes(headerMs.value_or(quint32(m_startedAt.msecsTo(m_time->now()))), fileSize));
        co_return path;
    }

    QCoro::Task<> cancel() override {
        calls << QStringLiteral("cancel");
        if (!m_path.isEmpty()) {
            QFile::remove(std::exchange(m_path, {}));
        }
        co_return;
    }

    void sendAmplitude(double decibels) { emit amplitude(decibels); }

private:
    std::shared_ptr<FakeTime> m_time;
    QString m_path;
    QDateTime m_startedAt;
};

// A player that plays on fake time: it loads at once (or fails), and its position moves
// only when the test moves it.
class FakePlaybackHandle final : public AudioPlaybackHandle {
public:
    explicit FakePlaybackHandle(QUrl link) : link(std::move(link)) {}

    QUrl link;
    QStringList calls;
    bool loadFails = false;
    bool playFails = false;
    std::optional<Completer<void>> loadGate;
    std::chrono::milliseconds length{4000};
    std::chrono::milliseconds at{0};
    double speed = 1.0;
    bool playing = false;
    bool completed = false;
    bool failedWhilePlaying = false;
    bool disposed = false;

    QCoro::Task<> initialize() override {
        calls << QStringLiteral("initialize");
        if (loadGate) {
            co_await loadGate->future();
        }
        if (loadFails) {
            throw VoicePlaybackError(QStringLiteral("not loaded"));
        }
    }
    QCoro::Task<> play() override {
        calls << QStringLiteral("play");
        if (playFails) {
            throw VoicePlaybackError(QStringLiteral("not played"));
        }
        playing = true;
        completed = false;
        emit changed();
        co_return;
    }
    QCoro::Task<> pause() override {
        calls << QStringLiteral("pause");
        playing = false;
        emit changed();
        co_return;
    }
    QCoro::Task<> seekTo(std::chrono::milliseconds position) override {
        calls << QStringLiteral("seek %1").arg(position.count());
        at = position;
        completed = false;
        emit changed();
        co_return;
    }
    QCoro::Task<> setPlaybackSpeed(double value) override {
        calls << QStringLiteral("speed %1").arg(value);
        speed = value;
        co_return;
    }
    QCoro::Task<> dispose() override {
        calls << QStringLiteral("dispose");
        disposed = true;
        playing = false;
        co_return;
    }

    bool isPlaying() const override { return playing; }
    bool isCompleted() const override { return completed; }
    bool hasError() const override { return failedWhilePlaying; }
    std::chrono::milliseconds duration() const override { return length; }
    std::chrono::milliseconds position() const override { return at; }

    // Plays on to the end.
    void finishPlaying() {
        at = length;
        playing = false;
        completed = true;
        emit changed();
    }
    void breakDown() {
        failedWhilePlaying = true;
        playing = false;
        emit changed();
    }
};

// Makes each recorder service over the one recorder.
inline AudioRecorderServiceFactory servicesOver(std::shared_ptr<AudioRecorder> recorder) {
    return [recorder] { return std::make_shared<AudioRecorderService>([recorder] { return recorder; }); };
}

// A recording controller over a fake recorder on fake time, writing into a folder of its
// own, with what it sent and what it told the user.
struct FakeVoiceRecording {
    FakeVoiceRecording() {
        controller = std::make_unique<VoiceRecorderController>(VoiceRecorderController::Collaborators{
            service, fixedFolderGetter(outbox.path()),
            [this](PreparedAttachment voice) {
                heldWhenSent << holds->isHeld(voice.path);
                sent << voice;
            },
            [this](VoiceProblem problem) { problems << problem; }, time, time, holds});
    }

    VoiceRecordState state() const { return controller->state(); }
    QStringList outboxFiles() const { return QDir(outbox.path()).entryList(QDir::Files); }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::shared_ptr<FakeAudioRecorder> recorder = std::make_shared<FakeAudioRecorder>(time);
    std::shared_ptr<AudioRecorderService> service = servicesOver(recorder)();
    QTemporaryDir outbox;
    std::shared_ptr<OutboxHolds> holds = std::make_shared<OutboxHolds>();
    QList<PreparedAttachment> sent;
    // Whether each sent recording was still held from the outbox sweep as it was handed over.
    QList<bool> heldWhenSent;
    QList<VoiceProblem> problems;
    std::unique_ptr<VoiceRecorderController> controller;
};

// Makes fake handles, noting each in handles.
inline AudioPlaybackHandleFactory fakeHandles(QList<std::shared_ptr<FakePlaybackHandle>>& handles) {
    return [&handles](QUrl link) {
        auto handle = std::make_shared<FakePlaybackHandle>(std::move(link));
        handles << handle;
        return handle;
    };
}

// Links that never go stale and are never renewed.
inline QCoro::Task<ChatMessage> linksAsTheyAre(ChatMessage message) {
    co_return message;
}
inline QCoro::Task<std::optional<ChatMessage>> noFreshLinks(ChatMessage) {
    co_return std::nullopt;
}

// A player over fake handles (noted in handles) with no next message to play.
inline std::unique_ptr<VoicePlayerController> fakeVoicePlayer(QList<std::shared_ptr<FakePlaybackHandle>>& handles) {
    return std::make_unique<VoicePlayerController>(VoicePlayerController::Collaborators{
        fakeHandles(handles), linksAsTheyAre, noFreshLinks,
        [](const ChatMessage&) -> std::optional<ChatMessage> { return std::nullopt; }});
}

// A sent message holding one voice attachment "v-" + name of durationMs.
inline ChatMessage voiceMessage(const QString& name, qint64 durationMs = 4000,
                                std::optional<QByteArray> waveform = std::nullopt) {
    ChatMessage message;
    message.id = QStringLiteral("m-") + name;
    message.clientId = QStringLiteral("c-") + name;
    ChatMedia voice;
    voice.id = QStringLiteral("v-") + name;
    voice.kind = ChatMediaKind::audio;
    voice.url = QStringLiteral("https://media.example/") + name + QStringLiteral(".m4a");
    voice.durationMs = durationMs;
    voice.waveform = std::move(waveform);
    message.media = {voice};
    return message;
}

} // namespace ravolin::test
