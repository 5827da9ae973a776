/*
 * Stands between the voice features and a media library that is opened on first need. The lazy
 * recorder opens it when asked for permission or to start; the fetched player downloads its file
 * first, then opens the library and lets the library's player handle that file. Both forward steps
 * and signals to an inner object that stays null until then, so the steps that may come earlier
 * check for it.
 */
#include "features/media/voice/voice_media_library.h"

#include "core/async/detach.h"
#include "core/async/lifetime.h"
#include "core/async/time_providers.h"
#include "features/media/media_folders.h"
#include "features/media/media_http_client.h"
#include "features/media/media_library_made.h"
#include "features/media/temporary_files.h"
#include "features/media/voice/media/voice_media_entry.h"

#include <QDir>
#include <QUuid>

// Resolved only where the media library is linked into the program; null in the app
// library, which opens the media library instead.
#pragma weak ravolin_voice_media_factories

namespace ravolin {

namespace {

QCoro::Task<VoiceMediaFactories> voiceMedia() {
    return madeByMediaLibrary<StateError>(ravolin_voice_media_factories, "ravolin_voice_media_factories");
}

// Creates the real recorder on the first hasPermission or start. Until then stop and cancel have
// nothing to act on and don't open the library.
class LazyAudioRecorder final : public AudioRecorder {
public:
    LazyAudioRecorder(VoiceRecordingSettings settings, std::shared_ptr<TimerFactory> timers)
        : m_settings(std::move(settings)), m_timers(std::move(timers)) {}

    QCoro::Task<bool> hasPermission() override {
        // The local shared pointer keeps the inner recorder alive while the call waits on it.
        const std::shared_ptr<AudioRecorder> inner = co_await m_lifetime.guard(loaded());
        co_return co_await inner->hasPermission();
    }

    QCoro::Task<> start(QString path) override {
        const std::shared_ptr<AudioRecorder> inner = co_await m_lifetime.guard(loaded());
        co_await inner->start(std::move(path));
    }

    void setAmplitudeInterval(std::chrono::milliseconds interval) override {
        // Remembered as well as passed on, because loaded() gives the value to a recorder created
        // later.
        m_amplitudeInterval = interval;
        if (m_inner) {
            m_inner->setAmplitudeInterval(interval);
        }
    }

    QCoro::Task<std::optional<QString>> stop() override {
        // Nothing was started before the library was there.
        const std::shared_ptr<AudioRecorder> inner = m_inner;
        if (!inner) {
            co_return std::nullopt;
        }
        co_return co_await inner->stop();
    }

    // Completes without doing anything when no recorder was created.
    QCoro::Task<> cancel() override {
        if (const std::shared_ptr<AudioRecorder> inner = m_inner) {
            co_await inner->cancel();
        }
    }

private:
    // Returns the one inner recorder, creating it on the first call.
    QCoro::Task<std::shared_ptr<AudioRecorder>> loaded() {
        if (!m_inner) {
            const VoiceMediaFactories media = co_await m_lifetime.guard(voiceMedia());
            // Another call may have created the recorder while this one waited for the library.
            // Checking again keeps both on the same recorder, where a second one would replace the
            // first while it may be in use.
            if (!m_inner) {
                m_inner = media.recorder(m_settings, m_timers);
                m_inner->setAmplitudeInterval(m_amplitudeInterval);
                // Listeners connect to this wrapper, so the inner recorder's readings are passed
                // on as its own signal.
                connect(m_inner.get(), &AudioRecorder::amplitude, this, &AudioRecorder::amplitude);
            }
        }
        co_return std::shared_ptr<AudioRecorder>(m_inner);
    }

    VoiceRecordingSettings m_settings;
    std::shared_ptr<TimerFactory> m_timers;
    std::chrono::milliseconds m_amplitudeInterval{50};
    std::shared_ptr<AudioRecorder> m_inner;
    // Declared last, it is destroyed first, while the other members still exist.
    Lifetime m_lifetime;
};

// Plays one voice message from a downloaded copy. initialize must finish before the steps have a
// player to act on; it fills m_file and then m_inner, and dispose or the destructor removes the
// file again.
class FetchedPlaybackHandle final : public AudioPlaybackHandle {
public:
    // The largest voice file fetched: a voice message is at most 2 MiB.
    static constexpr qint64 kLargestFile = 2 * 1024 * 1024;

    FetchedPlaybackHandle(QUrl link, std::shared_ptr<MediaHttpClient> http, FolderGetter temporaryFolder,
                          std::shared_ptr<TimerFactory> timers)
        : m_link(std::move(link)), m_http(std::move(http)), m_temporaryFolder(std::move(temporaryFolder)),
          m_timers(std::move(timers)) {}

    // A destructor can't wait, so the deletion runs on detached. After dispose m_file is empty and
    // nothing is left to do here.
    ~FetchedPlaybackHandle() override {
        if (m_file) {
            detach(deleteFileIfExists(*m_file), QStringLiteral("voice: played file not deleted"));
        }
    }

    QCoro::Task<> initialize() override {
        const QString folder = co_await m_lifetime.guard(m_temporaryFolder());
        // The path is stored before the download begins, so a partial file left by a failed
        // download is still deleted. The random name keeps handles that share the folder from
        // writing to the same file.
        m_file = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".m4a"));
        const qint64 size = co_await m_lifetime.guard(m_http->download(m_link, *m_file, kLargestFile, m_lifetime.token()));
        // The cap goes to the download and the size it reports is checked as well, so a larger
        // file doesn't reach the player.
        if (size > kLargestFile) {
            throw VoicePlaybackError(QStringLiteral("the voice file is too large"));
        }
        // The library is opened only after the download has succeeded.
        const VoiceMediaFactories media = co_await m_lifetime.guard(voiceMedia());
        m_inner = media.filePlayer(*m_file, m_timers);
        // Connected before the inner player initialises, so that changes it reports while loading
        // are passed on too.
        connect(m_inner.get(), &AudioPlaybackHandle::changed, this, &AudioPlaybackHandle::changed);
        const std::shared_ptr<AudioPlaybackHandle> inner = m_inner;
        co_await m_lifetime.guard(inner->initialize());
    }

    // Until it is initialised there is nothing to play.
    QCoro::Task<> play() override { return onInner(&AudioPlaybackHandle::play); }
    QCoro::Task<> pause() override { return onInner(&AudioPlaybackHandle::pause); }
    QCoro::Task<> seekTo(std::chrono::milliseconds position) override {
        if (const std::shared_ptr<AudioPlaybackHandle> inner = m_inner) {
            co_await inner->seekTo(position);
        }
    }
    QCoro::Task<> setPlaybackSpeed(double speed) override {
        if (const std::shared_ptr<AudioPlaybackHandle> inner = m_inner) {
            co_await inner->setPlaybackSpeed(speed);
        }
    }
    QCoro::Task<> dispose() override {
        // The player is disposed before its file is deleted, as some systems refuse to delete a
        // file that is still open.
        if (const std::shared_ptr<AudioPlaybackHandle> inner = m_inner) {
            co_await inner->dispose();
        }
        // Emptying m_file before the wait keeps a second dispose or the destructor from deleting
        // the same file again. If disposing the inner player throws, m_file stays set and the
        // destructor deletes the file.
        if (const auto file = std::exchange(m_file, std::nullopt)) {
            co_await deleteFileIfExists(*file);
        }
    }

    bool isPlaying() const override { return m_inner && m_inner->isPlaying(); }
    bool isCompleted() const override { return m_inner && m_inner->isCompleted(); }
    bool hasError() const override { return m_inner && m_inner->hasError(); }
    // Zero stands for a length not known yet; the voice player controller then falls back on the
    // length given in the message.
    std::chrono::milliseconds duration() const override { return m_inner ? m_inner->duration() : std::chrono::milliseconds(0); }
    std::chrono::milliseconds position() const override { return m_inner ? m_inner->position() : std::chrono::milliseconds(0); }

private:
    // Runs a step that takes no arguments on the inner player, or completes at once when there is
    // none. The call through the member pointer is still virtual, so the inner player's override
    // runs.
    QCoro::Task<> onInner(QCoro::Task<> (AudioPlaybackHandle::*step)()) {
        if (const std::shared_ptr<AudioPlaybackHandle> inner = m_inner) {
            co_await (inner.get()->*step)();
        }
    }

    QUrl m_link;
    std::shared_ptr<MediaHttpClient> m_http;
    FolderGetter m_temporaryFolder;
    std::shared_ptr<TimerFactory> m_timers;
    std::optional<QString> m_file;
    std::shared_ptr<AudioPlaybackHandle> m_inner;
    Lifetime m_lifetime;
};

} // namespace

std::shared_ptr<AudioRecorder> createLazyAudioRecorder(VoiceRecordingSettings settings, std::shared_ptr<TimerFactory> timers) {
    return std::make_shared<LazyAudioRecorder>(std::move(settings), std::move(timers));
}

std::shared_ptr<AudioPlaybackHandle> createFetchedPlaybackHandle(QUrl link, std::shared_ptr<MediaHttpClient> http,
                                                                 FolderGetter temporaryFolder,
                                                                 std::shared_ptr<TimerFactory> timers) {
    return std::make_shared<FetchedPlaybackHandle>(std::move(link), std::move(http), std::move(temporaryFolder),
                                                   std::move(timers));
}

AudioPlaybackHandleFactory defaultAudioPlaybackHandleFactory(Ref& ref) {
    auto http = ref.read(mediaHttpClientProvider);
    auto folder = ref.read(privateTemporaryFolderProvider);
    auto timers = ref.read(timerFactoryProvider);
    // The client, folder getter and timers are captured by value, so the factory doesn't depend on
    // ref after this call. Each link gets its own handle, and the handles share one client.
    return [http, folder, timers](QUrl link) { return createFetchedPlaybackHandle(std::move(link), http, folder, timers); };
}

} // namespace ravolin
