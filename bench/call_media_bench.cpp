// The CPU of a running voice call (webrtcbin, the echo canceller, Opus both ways and the
// played level, per side) beside a plain GStreamer "audiotestsrc ! opusenc ! opusdec !
// fakesink" pipeline running in real time in the same process, and the time from the
// offer to the first received audio on loopback. Each iteration runs both, so the
// reported ratio is the median of paired ratios.

#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "core/async/timer_factory.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_media_session.h"
#include "features/calls/media/gst_peer_connection.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/media/media/gstreamer_runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <algorithm>
#include <ctime>
#include <vector>

using namespace ravolin;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How long each measured run lasts: long enough for Opus frames and RTCP to settle.
constexpr std::chrono::milliseconds kRunLength = 3s;
// A played level above this (dB below full scale) is the other side's tone.
constexpr double kHeard = -45;

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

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

CallMediaSettings toneSettings(int frequency) {
    CallMediaSettings settings;
    settings.audioSource = u"audiotestsrc is-live=true wave=sine volume=0.3 freq=%1"_s.arg(frequency);
    settings.audioSink = u"fakesink sync=false async=false"_s;
    settings.localAddresses = {u"127.0.0.1"_s};
    return settings;
}

std::shared_ptr<CallMediaSession> openSession(int frequency) {
    auto stack = std::make_shared<GstWebRtcStack>(toneSettings(frequency));
    CallMediaOpener opener(stack, std::make_shared<QtTimerFactory>());
    auto session = runTask(opener.open(false), 30s);
    runTask(session->connect(IceConfig{{}, QString(), QString(), false}), 10s);
    return session;
}

struct CallRun {
    double firstAudioSeconds = 0;
    double cpuPerSecondPerSide = 0;
};

// A loopback call between two sessions of this process, measured once both hear the other.
CallRun runCall() {
    const auto caller = openSession(440);
    const auto callee = openSession(660);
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
    if (runEventsUntil([&] { return callerHears > kHeard && calleeHears > kHeard; }, 20s)) {
        run.firstAudioSeconds = double(sinceOffer.elapsed()) / 1000;
        const double before = processCpuSeconds();
        runEventsFor(kRunLength);
        run.cpuPerSecondPerSide = (processCpuSeconds() - before) / std::chrono::duration<double>(kRunLength).count() / 2;
    }
    runTask(caller->close(), 10s);
    runTask(callee->close(), 10s);
    runEventsFor(200ms);
    return run;
}

double runPlainPipeline() {
    GstElement* pipeline = gst_parse_launch(
        "audiotestsrc is-live=true wave=sine volume=0.3 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 "
        "! opusenc ! opusdec ! fakesink sync=false",
        nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    runEventsFor(500ms);
    const double before = processCpuSeconds();
    runEventsFor(kRunLength);
    const double cpu = (processCpuSeconds() - before) / std::chrono::duration<double>(kRunLength).count();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return cpu;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_VoiceCallBesidePlainOpus(benchmark::State& state) {
    ensureGStreamer();
    std::vector<double> ratios;
    std::vector<double> callCpu;
    std::vector<double> plainCpu;
    std::vector<double> firstAudio;
    for (auto _ : state) {
        const CallRun call = runCall();
        const double plain = runPlainPipeline();
        if (call.cpuPerSecondPerSide <= 0 || plain <= 0) {
            state.SkipWithError("the call carried no audio");
            return;
        }
        callCpu.push_back(call.cpuPerSecondPerSide);
        plainCpu.push_back(plain);
        ratios.push_back(call.cpuPerSecondPerSide / plain);
        firstAudio.push_back(call.firstAudioSeconds);
        state.SetIterationTime(call.cpuPerSecondPerSide);
    }
    state.counters["call_cpu_s_per_s"] = median(callCpu);
    state.counters["plain_cpu_s_per_s"] = median(plainCpu);
    state.counters["call_vs_plain"] = median(ratios);
    state.counters["offer_to_audio_s"] = median(firstAudio);
}
BENCHMARK(BM_VoiceCallBesidePlainOpus)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
