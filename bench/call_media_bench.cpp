// The CPU of a running voice call (webrtcbin, the echo canceller, Opus both ways and the
// played level, per side) beside two plain GStreamer pipelines running in real time in
// the same process: "audiotestsrc ! opusenc ! opusdec ! fakesink", and the same work as
// the call's without the app (the echo canceller, Opus, RTP and SRTP over loopback UDP
// both ways); and the time from the offer to the first received audio on loopback. Each
// iteration runs all three, so each reported ratio is the median of paired ratios.
//
// The same for a video call at 1280 x 720 and 24 frames a second (a test camera, VP8
// both ways, the frames brought to the UI thread and painted by the call screen's video
// views: the peer's picture over a 900 x 640 window and the own preview in its corner,
// per side) beside a plain "videotestsrc ! vp8enc ! vp8dec ! appsink" pipeline of the
// same size and rate.
//
// And a group video call of four in one process, a full mesh of six links, so that each
// side sends its 640 x 360 camera at 15 frames a second to three links and decodes three
// (the mesh's cap of 350,000 bits per second on each encoder), beside three plain
// "videotestsrc ! vp8enc ! vp8dec ! appsink" pipelines of that size, rate and bitrate
// running at once: one side's three encodings and three decodings without the call.
//
// Beside each, the longest the UI thread went without turning its event loop from the
// start of the call (opening the microphones) to media flowing both ways. The first
// benchmark measures that for the first call of the process, which also loads GStreamer,
// its plug-ins and the audio device: run it in a process of its own
// (--benchmark_filter=FirstCall), once per sample.

#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "core/async/timer_factory.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_media_session.h"
#include "features/calls/call_video_view.h"
#include "features/calls/group_call_mesh.h"
#include "features/calls/group_media.h"
#include "features/calls/media/gst_peer_connection.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/media/media/gstreamer_runtime.h"
#include "support/process_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <algorithm>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace ravolin;
using ravolin::bench::processCpuSeconds;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// How long each measured run lasts: long enough for Opus frames and RTCP to settle.
constexpr std::chrono::milliseconds kRunLength = 3s;
// A played level above this (dB below full scale) is the other side's tone.
constexpr double kHeard = -45;
// The call screen's window, and the preview in its corner.
constexpr QSize kWindow{900, 640};
constexpr QSize kPreview{104, 152};
// The links of each side of the group call measured: a mesh of four.
constexpr int kGroupLinksPerSide = 3;


// Runs the event loop, sleeping between events, so that the measure holds no busy wait.
void runEventsFor(std::chrono::milliseconds length) {
    QEventLoop loop;
    QTimer::singleShot(length, &loop, &QEventLoop::quit);
    loop.exec();
}

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || elapsed.elapsed() > limit.count()) {
            loop.quit();
        }
    });
    poll.start(10ms);
    loop.exec();
    return done();
}

CallMediaSettings toneSettings(int frequency, const QString& camera = {}) {
    CallMediaSettings settings;
    if (!camera.isEmpty()) {
        settings.videoSources = {camera};
    }
    settings.audioSource = u"audiotestsrc is-live=true wave=sine volume=0.3 freq=%1"_s.arg(frequency);
    settings.audioSink = u"fakesink sync=false async=false"_s;
    settings.localAddresses = {u"127.0.0.1"_s};
    return settings;
}

std::shared_ptr<CallMediaSession> openSession(int frequency, const QString& camera) {
    auto stack = std::make_shared<GstWebRtcStack>(toneSettings(frequency, camera));
    CallMediaOpener opener(stack, std::make_shared<QtTimerFactory>());
    auto session = runTask(opener.open(!camera.isEmpty()), 30s);
    runTask(session->connect(IceConfig{{}, QString(), QString(), false}), 10s);
    return session;
}

struct CallRun {
    double firstAudioSeconds = 0;
    double cpuPerSecondPerSide = 0;
    double longestUiStallMs = 0;
};

// The longest gap between turns of the UI thread's event loop while it lives, seen by a
// timer asking to run every millisecond (nested loops of runTask turn it too).
class UiStallWatch {
public:
    UiStallWatch() {
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            m_longestNs = std::max(m_longestNs, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
        });
        m_sinceTick.start();
        m_tick.start(1ms);
    }
    double longestMs() const { return double(std::max(m_longestNs, m_sinceTick.nsecsElapsed())) / 1e6; }

private:
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_longestNs = 0;
};

// A call screen's video: the peer's picture filling a window, the own one in its corner.
struct ScreenVideo {
    explicit ScreenVideo(CallMediaSession& session) : window(), remote(&window), preview(&window) {
        window.resize(kWindow);
        remote.setGeometry(QRect(QPoint(0, 0), kWindow));
        preview.setGeometry(kWindow.width() - 16 - kPreview.width(), 16, kPreview.width(), kPreview.height());
        preview.setCornerRadius(16);
        preview.setMirrored(true);
        remote.setRenderer(&session.remoteRenderer());
        preview.setRenderer(&session.localRenderer());
        window.show();
    }

    QWidget window;
    CallVideoView remote;
    CallVideoView preview;
};

// A loopback call between two sessions of this process, measured once both hear the
// other (and, with cameras, both paint the other's picture).
CallRun runCall(bool video) {
    // Stopped before the CPU is measured: its own turns would count there.
    std::optional<UiStallWatch> stalls(std::in_place);
    const auto caller = openSession(440, video ? u"videotestsrc is-live=true pattern=ball"_s : QString());
    const auto callee = openSession(660, video ? u"videotestsrc is-live=true pattern=smpte"_s : QString());
    std::optional<ScreenVideo> callerScreen;
    std::optional<ScreenVideo> calleeScreen;
    if (video) {
        callerScreen.emplace(*caller);
        calleeScreen.emplace(*callee);
    }
    QObject::connect(caller.get(), &CallMediaSession::localCandidate, callee.get(),
                     [callee](const QJsonObject& c) { detach(callee->addRemoteCandidate(c), u"bench: candidate"_s); });
    QObject::connect(callee.get(), &CallMediaSession::localCandidate, caller.get(),
                     [caller](const QJsonObject& c) { detach(caller->addRemoteCandidate(c), u"bench: candidate"_s); });
    double callerHears = -1000;
    double calleeHears = -1000;
    QObject::connect(dynamic_cast<GstPeerConnection*>(caller->peerConnection()), &GstPeerConnection::receivedAudioLevel,
                     caller.get(), [&](double level) { callerHears = level; });
    QObject::connect(dynamic_cast<GstPeerConnection*>(callee->peerConnection()), &GstPeerConnection::receivedAudioLevel,
                     callee.get(), [&](double level) { calleeHears = level; });
    QElapsedTimer sinceOffer;
    sinceOffer.start();
    const QJsonObject offer = runTask(caller->createOffer(), 10s);
    runTask(caller->applyAnswer(runTask(callee->acceptOffer(offer), 10s)), 10s);
    CallRun run;
    const auto flowing = [&] {
        return callerHears > kHeard && calleeHears > kHeard &&
               (!video || (caller->remoteRenderer().hasFrame() && callee->remoteRenderer().hasFrame()));
    };
    if (runEventsUntil(flowing, 20s)) {
        run.firstAudioSeconds = double(sinceOffer.elapsed()) / 1000;
        run.longestUiStallMs = stalls->longestMs();
        stalls.reset();
        const double before = processCpuSeconds();
        runEventsFor(kRunLength);
        run.cpuPerSecondPerSide = (processCpuSeconds() - before) / std::chrono::duration<double>(kRunLength).count() / 2;
    }
    callerScreen.reset();
    calleeScreen.reset();
    runTask(caller->close(), 10s);
    runTask(callee->close(), 10s);
    runEventsFor(200ms);
    return run;
}

// CPU seconds per second of a pipeline running in real time; prepare, if any, runs once
// the pipeline is READY (its sockets bound).
double runPipeline(const char* description, const std::function<void(GstElement*)>& prepare = {}) {
    GstElement* pipeline = gst_parse_launch(description, nullptr);
    if (prepare) {
        gst_element_set_state(pipeline, GST_STATE_READY);
        prepare(pipeline);
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    runEventsFor(500ms);
    const double before = processCpuSeconds();
    runEventsFor(kRunLength);
    const double cpu = (processCpuSeconds() - before) / std::chrono::duration<double>(kRunLength).count();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return cpu;
}

// A group video call's link between two sides, candidates carried directly.
struct GroupLink {
    GroupLink(const std::shared_ptr<GroupLocalMedia>& offerer, const std::shared_ptr<GroupLocalMedia>& answerer)
        : offering(runTask(GroupPeerMedia::open(offerer, IceConfig{{}, QString(), QString(), false}), 10s)),
          answering(runTask(GroupPeerMedia::open(answerer, IceConfig{{}, QString(), QString(), false}), 10s)) {
        QObject::connect(offering.get(), &GroupPeerMedia::localCandidate, answering.get(), [this](const QJsonObject& c) {
            detach(answering->addRemoteCandidate(c), u"bench: candidate"_s);
        });
        QObject::connect(answering.get(), &GroupPeerMedia::localCandidate, offering.get(), [this](const QJsonObject& c) {
            detach(offering->addRemoteCandidate(c), u"bench: candidate"_s);
        });
        const int bitrate = GroupCallMesh::bitrateFor(kGroupLinksPerSide);
        runTask(offering->setBitrate(bitrate), 10s);
        runTask(answering->setBitrate(bitrate), 10s);
        const QJsonObject offer = runTask(offering->makeOffer(false), 10s);
        runTask(offering->applyAnswer(runTask(answering->answer(offer), 10s)), 10s);
    }
    ~GroupLink() {
        runTask(offering->close(), 10s);
        runTask(answering->close(), 10s);
    }
    bool flowing() const { return offering->renderer().hasFrame() && answering->renderer().hasFrame(); }

    std::shared_ptr<GroupPeerMedia> offering;
    std::shared_ptr<GroupPeerMedia> answering;
};

// CPU seconds per second of one side of a group video call of four, once every link
// shows the other side's picture; 0 when the media did not flow.
double runGroupCall() {
    const QStringList patterns{u"ball"_s, u"smpte"_s, u"snow"_s, u"pinwheel"_s};
    std::vector<std::shared_ptr<GroupLocalMedia>> sides;
    for (int side = 0; side < kGroupLinksPerSide + 1; ++side) {
        auto stack = std::make_shared<GstWebRtcStack>(
            toneSettings(440 + 110 * side, u"videotestsrc is-live=true pattern="_s + patterns.at(side)));
        auto opener = std::make_shared<LocalMediaOpener>(stack, std::make_shared<QtTimerFactory>());
        sides.push_back(runTask(GroupLocalMedia::open(opener, true), 30s));
    }
    std::vector<std::unique_ptr<GroupLink>> links;
    for (size_t first = 0; first < sides.size(); ++first) {
        for (size_t second = first + 1; second < sides.size(); ++second) {
            links.push_back(std::make_unique<GroupLink>(sides[second], sides[first]));
        }
    }
    const auto flowing = [&] {
        return std::all_of(links.begin(), links.end(), [](const auto& link) { return link->flowing(); });
    };
    double cpu = 0;
    if (runEventsUntil(flowing, 30s)) {
        const double before = processCpuSeconds();
        runEventsFor(kRunLength);
        cpu = (processCpuSeconds() - before) / std::chrono::duration<double>(kRunLength).count() / double(sides.size());
    }
    links.clear();
    for (const auto& side : sides) {
        runTask(side->close(), 10s);
    }
    runEventsFor(200ms);
    return cpu;
}

double runPlainOpus() {
    return runPipeline(
        "audiotestsrc is-live=true wave=sine volume=0.3 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 "
        "! opusenc ! opusdec ! fakesink sync=false");
}

// The work of a voice call's two sides in one plain pipeline: each side's tone through
// the echo canceller (with noise suppression and gain control, as a call's) and Opus into
// RTP, encrypted with SRTP, over a loopback UDP socket to the other side, decrypted, through
// a jitter buffer, decoded and played past the side's echo probe. Left out: ICE, DTLS,
// RTCP, the levels and the mix. CPU seconds per second per side.
double runPlainSrtpCall() {
    const QString key = QString::fromLatin1(QByteArray(30, '\x5a').toHex());
    const auto side = [&key](const QString& name, int frequency, int ssrc, int peerSsrc) {
        return u"audiotestsrc is-live=true wave=sine volume=0.3 freq=%1 ! audioconvert ! audioresample "
               "! audio/x-raw,rate=48000,channels=1 ! webrtcdsp probe=plain-probe-%2 ! opusenc "
               "! rtpopuspay pt=111 ssrc=%3 ! srtpenc key=%5 ! udpsink name=send-%2 host=127.0.0.1 sync=false async=false "
               "udpsrc name=receive-%2 address=127.0.0.1 port=0 caps=\"application/x-srtp,media=(string)audio,"
               "clock-rate=(int)48000,encoding-name=(string)OPUS,payload=(int)111,ssrc=(uint)%4,srtp-key=(buffer)%5,"
               "srtp-cipher=(string)aes-128-icm,srtp-auth=(string)hmac-sha1-80,srtcp-cipher=(string)aes-128-icm,"
               "srtcp-auth=(string)hmac-sha1-80\" ! srtpdec ! rtpjitterbuffer ! rtpopusdepay ! opusdec ! audioconvert "
               "! audioresample ! audio/x-raw,rate=48000,channels=1 ! webrtcechoprobe name=plain-probe-%2 "
               "! fakesink sync=false async=false "_s.arg(frequency).arg(name).arg(ssrc).arg(peerSsrc).arg(key);
    };
    const QString description = side(u"a"_s, 440, 1111, 2222) + side(u"b"_s, 660, 2222, 1111);
    // Each side sends to the port the other's socket was given.
    const auto sendToPeer = [](GstElement* pipeline) {
        for (const auto& [from, to] : {std::pair("a", "b"), std::pair("b", "a")}) {
            GstElement* receive = gst_bin_get_by_name(GST_BIN(pipeline), ("receive-"s + to).c_str());
            GstElement* send = gst_bin_get_by_name(GST_BIN(pipeline), ("send-"s + from).c_str());
            int port = 0;
            g_object_get(receive, "port", &port, nullptr);
            g_object_set(send, "port", port, nullptr);
            gst_object_unref(send);
            gst_object_unref(receive);
        }
    };
    return runPipeline(description.toUtf8().constData(), sendToPeer) / 2;
}

double runPlainVp8() {
    return runPipeline(
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=1280,height=720,framerate=24/1 "
        "! vp8enc deadline=1 keyframe-max-dist=60 ! vp8dec ! appsink sync=false max-buffers=1 drop=true");
}

// Three plain encode-and-decode pipelines of the group call's video at once.
double runThreePlainGroupVp8() {
    std::string description;
    for (int pipe = 0; pipe < kGroupLinksPerSide; ++pipe) {
        description += "videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=360,framerate=15/1 "
                       "! vp8enc deadline=1 keyframe-max-dist=60 target-bitrate=" +
                       std::to_string(GroupCallMesh::bitrateFor(kGroupLinksPerSide)) +
                       " ! vp8dec ! appsink sync=false max-buffers=1 drop=true ";
    }
    return runPipeline(description.c_str());
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A plain pipeline a call is measured beside, and the names of its counters.
struct Baseline {
    double (*run)();
    std::string cpuCounter;
    std::string ratioCounter;
};

// A call's CPU per side beside its plain counterparts, each run once per iteration, as
// medians of paired runs.
void measureCall(benchmark::State& state, bool video, const std::vector<Baseline>& baselines) {
    ensureGStreamer();
    std::vector<double> callCpu;
    std::vector<std::vector<double>> plainCpu(baselines.size());
    std::vector<std::vector<double>> ratios(baselines.size());
    std::vector<double> firstAudio;
    std::vector<double> stalls;
    for (auto _ : state) {
        const CallRun call = runCall(video);
        if (call.cpuPerSecondPerSide <= 0) {
            state.SkipWithError("the call carried no media");
            return;
        }
        for (size_t baseline = 0; baseline < baselines.size(); ++baseline) {
            const double plain = baselines[baseline].run();
            if (plain <= 0) {
                state.SkipWithError("a plain pipeline carried no media");
                return;
            }
            plainCpu[baseline].push_back(plain);
            ratios[baseline].push_back(call.cpuPerSecondPerSide / plain);
        }
        callCpu.push_back(call.cpuPerSecondPerSide);
        firstAudio.push_back(call.firstAudioSeconds);
        stalls.push_back(call.longestUiStallMs);
        state.SetIterationTime(call.cpuPerSecondPerSide);
    }
    state.counters["call_cpu_s_per_s"] = median(callCpu);
    for (size_t baseline = 0; baseline < baselines.size(); ++baseline) {
        state.counters[baselines[baseline].cpuCounter] = median(plainCpu[baseline]);
        state.counters[baselines[baseline].ratioCounter] = median(ratios[baseline]);
    }
    state.counters["offer_to_audio_s"] = median(firstAudio);
    state.counters["longest_ui_stall_ms"] = median(stalls);
}

// The first voice call of the process: GStreamer is loaded by the call itself.
void BM_FirstVoiceCallLongestUiStall(benchmark::State& state) {
    if (gst_is_initialized()) {
        state.SkipWithError("GStreamer was loaded before: run this benchmark in a process of its own");
        return;
    }
    for (auto _ : state) {
        const CallRun call = runCall(false);
        if (call.firstAudioSeconds <= 0) {
            state.SkipWithError("the call carried no media");
            return;
        }
        state.counters["longest_ui_stall_ms"] = call.longestUiStallMs;
        state.counters["offer_to_audio_s"] = call.firstAudioSeconds;
        state.SetIterationTime(call.longestUiStallMs / 1000);
    }
}
BENCHMARK(BM_FirstVoiceCallLongestUiStall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VoiceCallBesidePlainOpus(benchmark::State& state) {
    measureCall(state, false,
                {{runPlainOpus, "plain_cpu_s_per_s", "call_vs_plain"},
                 {runPlainSrtpCall, "srtp_call_cpu_s_per_s", "call_vs_srtp_call"}});
}
BENCHMARK(BM_VoiceCallBesidePlainOpus)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_VideoCallBesidePlainVp8(benchmark::State& state) {
    measureCall(state, true, {{runPlainVp8, "plain_cpu_s_per_s", "call_vs_plain"}});
}
BENCHMARK(BM_VideoCallBesidePlainVp8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_GroupVideoCallOfThreeLinksBesideThreePlainVp8(benchmark::State& state) {
    ensureGStreamer();
    std::vector<double> ratios;
    std::vector<double> callCpu;
    std::vector<double> plainCpu;
    for (auto _ : state) {
        const double call = runGroupCall();
        const double plain = runThreePlainGroupVp8();
        if (call <= 0 || plain <= 0) {
            state.SkipWithError("the group call carried no media");
            return;
        }
        callCpu.push_back(call);
        plainCpu.push_back(plain);
        ratios.push_back(call / plain);
        state.SetIterationTime(call);
    }
    state.counters["side_cpu_s_per_s"] = median(callCpu);
    state.counters["plain_cpu_s_per_s"] = median(plainCpu);
    state.counters["call_vs_plain"] = median(ratios);
}
BENCHMARK(BM_GroupVideoCallOfThreeLinksBesideThreePlainVp8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The call screen's views paint into an offscreen window where no display is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
