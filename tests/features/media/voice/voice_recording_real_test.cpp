/*
 * Records a live test tone through the GStreamer recorder and checks the result at three levels.
 * The lowest tests drive the recorder alone and read its MP4 file back with an independent
 * demuxer. The next wraps the recorder in the controller that prepares a voice attachment, and the
 * last serves a recording over HTTP and plays it to its end. The tests wait for amplitude readings
 * instead of sleeping, because each reading stands for 50 ms of sound and so fixes the length
 * expected later.
 */
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "features/media/media/gstreamer_runtime.h"
#include "features/media/media_fixtures.h"
#include "features/media/media_http_client.h"
#include "features/media/voice/media/gst_audio_recorder.h"
#include "features/media/voice/mp4_duration.h"
#include "features/media/voice/voice_attachment.h"
#include "features/media/voice/voice_media_library.h"
#include "features/media/voice/voice_player_controller.h"
#include "features/media/voice/voice_recorder_controller.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QDir>
#include <QTemporaryDir>
#include <gst/gst.h>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// A steady tone at half of full scale: its peaks are at about -6 dBFS.
VoiceRecordingSettings testSource() {
    // is-live makes the source pace its buffers by the clock. Without it the tone would be
    // produced faster than real time, and a count of readings would no longer match elapsed time.
    return VoiceRecordingSettings{QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5")};
}

// What qtdemux finds in the audio track of an MP4 file.
struct DemuxedAudio {
    QString mediaType;
    int mpegVersion = 0;
    QString profile;
    QString streamFormat;
    int rate = 0;
    int channels = 0;
    std::chrono::milliseconds duration{0};
};

// Brings the pipeline only to PAUSED: preroll puts one buffer in the sink, which is enough to fix
// the caps and answer a duration query. On an error or after five seconds the result keeps its
// defaults (rate 0, empty strings), so the caller's expectations fail instead of this function.
DemuxedAudio demux(const QString& path) {
    ensureGStreamer();
    GstElement* pipeline = gst_parse_launch("filesrc name=source ! qtdemux ! fakesink name=sink", nullptr);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    // The location has to be set before the state change, which opens the file. The property keeps
    // its own copy of the string, so the temporary byte array may go after the call.
    g_object_set(source, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(source);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    GstBus* bus = gst_element_get_bus(pipeline);
    // The change to PAUSED finishes on another thread, so the bus tells when it is done. A timeout
    // gives a null message.
    GstMessage* done =
        gst_bus_timed_pop_filtered(bus, 5 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    DemuxedAudio found;
    if (done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_ASYNC_DONE) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        // The pad has current caps only once preroll is over, which is why they are read under
        // ASYNC_DONE alone.
        GstCaps* caps = gst_pad_get_current_caps(pad);
        const GstStructure* audio = gst_caps_get_structure(caps, 0);
        found.mediaType = QString::fromUtf8(gst_structure_get_name(audio));
        gst_structure_get_int(audio, "mpegversion", &found.mpegVersion);
        gst_structure_get_int(audio, "rate", &found.rate);
        gst_structure_get_int(audio, "channels", &found.channels);
        // The returned text belongs to the caps, so it is copied into a QString before they are
        // released below.
        found.profile = QString::fromUtf8(gst_structure_get_string(audio, "profile"));
        found.streamFormat = QString::fromUtf8(gst_structure_get_string(audio, "stream-format"));
        gint64 nanoseconds = 0;
        if (gst_element_query_duration(pipeline, GST_FORMAT_TIME, &nanoseconds)) {
            found.duration = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(nanoseconds));
        }
        gst_caps_unref(caps);
        gst_object_unref(pad);
        gst_object_unref(sink);
    }
    if (done) {
        gst_message_unref(done);
    }
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes, or its threads and
    // open file are not shut down.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return found;
}

class VoiceRecordingRealTest : public ::testing::Test {
protected:
    std::shared_ptr<TimerFactory> timers = std::make_shared<QtTimerFactory>();
    QTemporaryDir folder;
};

} // namespace

TEST_F(VoiceRecordingRealTest, TwoSecondsFromTheTestSourceAreAacLcAt16KhzMonoInMp4) {
    const auto recorder = createGstAudioRecorder(testSource(), timers);
    ASSERT_TRUE(runTask(recorder->hasPermission()));
    QList<double> readings;
    QObject::connect(recorder.get(), &AudioRecorder::amplitude, [&](double decibels) { readings << decibels; });
    const QString path = folder.filePath(QStringLiteral("voice.m4a"));
    runTask(recorder->start(path));
    // The mode is checked while recording and again after the stop, so the file is private to its
    // owner from the start and finishing it doesn't widen that.
    EXPECT_EQ(unixMode(path), 0600);
    // 50 ms apart: two seconds of sound.
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= 40; }));
    const auto stopped = runTask(recorder->stop());
    ASSERT_EQ(stopped, path);

    const DemuxedAudio audio = demux(path);
    EXPECT_EQ(audio.mediaType, QStringLiteral("audio/mpeg"));
    EXPECT_EQ(audio.mpegVersion, 4);
    EXPECT_EQ(audio.profile, QStringLiteral("lc"));
    EXPECT_EQ(audio.streamFormat, QStringLiteral("raw"));
    EXPECT_EQ(audio.rate, 16000);
    EXPECT_EQ(audio.channels, 1);
    // 40 readings at 50 ms make 2000 ms; 1700 to 2300 passes, which leaves room for encoder
    // padding and for sound arriving before the stop.
    EXPECT_NEAR(double(audio.duration.count()), 2000, 300);
    // The project's own header reader must agree with the demuxer about the same file.
    const auto header = readMp4Duration(path);
    ASSERT_TRUE(header);
    EXPECT_NEAR(double(std::chrono::duration_cast<std::chrono::milliseconds>(*header).count()), 2000, 300);
    EXPECT_EQ(unixMode(path), 0600);
    for (const double decibels : readings) {
        EXPECT_NEAR(decibels, -6, 1.5);
    }
}

TEST_F(VoiceRecordingRealTest, AMissingMicrophoneIsRefusedAndACancelledRecordingLeavesNoFile) {
    // Two different failures: a source whose server cannot be reached, and an element name that
    // GStreamer doesn't know.
    for (const char* source : {"pulsesrc server=unix:/nonexistent/ravolin-test", "nosuchaudiosrc"}) {
        const auto recorder = createGstAudioRecorder(VoiceRecordingSettings{QString::fromUtf8(source)}, timers);
        EXPECT_FALSE(runTask(recorder->hasPermission())) << source;
    }

    const auto recorder = createGstAudioRecorder(testSource(), timers);
    const QString path = folder.filePath(QStringLiteral("cancelled.m4a"));
    runTask(recorder->start(path));
    runTask(recorder->cancel());
    EXPECT_FALSE(QFile::exists(path));
    // The recorder records again after a cancel.
    runTask(recorder->start(path));
    // The same path is used again, and stopping at once, with no wait for readings, still returns
    // it.
    EXPECT_EQ(runTask(recorder->stop()), path);
}

TEST_F(VoiceRecordingRealTest, TheRecordingControllerSendsARealRecordingOrTellsOfAMissingMicrophone) {
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing" : "test source");
        const VoiceRecordingSettings settings =
            missing ? VoiceRecordingSettings{QStringLiteral("pulsesrc server=unix:/nonexistent/ravolin-test")} : testSource();
        // The service gets a factory, not a recorder. The settings are captured by value, so the
        // factory doesn't depend on the loop's local.
        const auto service = std::make_shared<AudioRecorderService>(
            [this, settings] { return createGstAudioRecorder(settings, timers); });
        QList<PreparedAttachment> sent;
        QList<VoiceProblem> problems;
        VoiceRecorderController controller({service, fixedFolderGetter(folder.path()),
                                            [&](PreparedAttachment voice) { sent << voice; },
                                            [&](VoiceProblem problem) { problems << problem; },
                                            std::make_shared<SystemClock>(), timers});
        runTask(controller.start());
        if (missing) {
            // A refused start goes back to idle, reports one problem and leaves no file behind.
            // The folder can be empty here only because the earlier round removes its recording.
            EXPECT_EQ(controller.state(), VoiceRecordState::idle);
            EXPECT_EQ(problems, QList<VoiceProblem>({VoiceProblem::denied}));
            EXPECT_TRUE(QDir(folder.path()).isEmpty());
            continue;
        }
        ASSERT_EQ(controller.state(), VoiceRecordState::holding);
        ASSERT_TRUE(waitUntil([&] { return controller.levels().size() >= 30; }));
        runTask(controller.release());
        ASSERT_EQ(sent.size(), 1) << (problems.isEmpty() ? "" : toString(problems.first()).toStdString());
        // 30 levels at 50 ms make 1500 ms.
        EXPECT_NEAR(double(*sent.first().durationMs), 1500, 300);
        EXPECT_EQ(sent.first().size, QFileInfo(sent.first().path).size());
        ASSERT_TRUE(sent.first().waveform);
        // The waveform has a fixed 64 bytes, whatever the number of levels: here about 30 are
        // spread over it.
        EXPECT_EQ(sent.first().waveform->size(), 64);
        // The tone's peaks at about -6 dBFS are near the top of the waveform.
        EXPECT_GT(quint8(sent.first().waveform->at(10)), 200);
        QFile::remove(sent.first().path);
    }
}

TEST_F(VoiceRecordingRealTest, ARecordingPlaysToItsEndThroughTheMediaPlayer) {
    const QString path = folder.filePath(QStringLiteral("played.m4a"));
    {
        const auto recorder = createGstAudioRecorder(testSource(), timers);
        int readings = 0;
        QObject::connect(recorder.get(), &AudioRecorder::amplitude, [&] { ++readings; });
        runTask(recorder->start(path));
        ASSERT_TRUE(waitUntil([&] { return readings >= 40; }));
        ASSERT_EQ(runTask(recorder->stop()), path);
    }
    testbackend::TestBackend backend;
    backend.start();
    backend.putMedia(QStringLiteral("voice.m4a"), readFile(path), QByteArrayLiteral("audio/mp4"));
    const auto http = std::make_shared<MediaHttpClient>(timers, std::make_shared<SystemClock>());
    QTemporaryDir playbackFolder;
    std::shared_ptr<AudioPlaybackHandle> lastHandle;
    // The message callback returns its argument unchanged and the last two answer with nothing, so
    // playback has no message to move on to.
    VoicePlayerController player({
        [&](QUrl link) {
            // The test keeps a second owner of the handle, so that the fetched file's life ends at
            // the reset below and not when the player lets go.
            lastHandle = createFetchedPlaybackHandle(link, http, fixedFolderGetter(playbackFolder.path()), timers);
            return lastHandle;
        },
        [](ChatMessage message) -> QCoro::Task<ChatMessage> { co_return message; },
        [](ChatMessage) -> QCoro::Task<std::optional<ChatMessage>> { co_return std::nullopt; },
        [](const ChatMessage&) -> std::optional<ChatMessage> { return std::nullopt; },
    });
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.clientId = QStringLiteral("c1");
    ChatMedia voice;
    voice.id = QStringLiteral("v1");
    voice.kind = ChatMediaKind::audio;
    voice.url = backend.mediaUrl(QStringLiteral("voice.m4a")).toString();
    voice.durationMs = 2000;
    message.media = {voice};

    bool sawPlaying = false;
    // Latches the playing state, since the player is no longer playing by the time the test looks.
    QObject::connect(&player, &VoicePlayerController::changed, [&] { sawPlaying = sawPlaying || player.isPlaying(); });
    runTask(player.play(message));
    ASSERT_FALSE(player.hasFailed());
    EXPECT_EQ(player.mediaId(), QStringLiteral("v1"));
    EXPECT_NEAR(double(player.duration().count()), 2000, 300);
    EXPECT_EQ(QDir(playbackFolder.path()).entryList(QDir::Files).size(), 1);
    // The end of the message, with nothing after it, stops the player.
    ASSERT_TRUE(waitUntil([&] { return !player.message(); }, 15s));
    EXPECT_TRUE(sawPlaying);
    EXPECT_FALSE(player.hasFailed());
    // The fetched file goes with the handle.
    lastHandle.reset();
    ASSERT_TRUE(waitUntil([&] { return QDir(playbackFolder.path()).entryList(QDir::Files).isEmpty(); }));
}
