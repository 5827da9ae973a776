/*
 * Builds two real GStreamer call sessions in one process and joins them without a server, so tests
 * can check sound, picture and link state. Opening a pair creates each side's media from test
 * sources, cross-wires the ICE candidates, records link changes and then connects both;
 * negotiating carries the offer and answer across by hand. The calls block on each task with a
 * time limit, and the pair closes its sessions when destroyed.
 */
#include "media_pair.h"

#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/media/gst_peer_connection.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "support/fake_time.h"

namespace ravolin::test {

using namespace std::chrono_literals;

CallMediaSettings testToneSettings(int frequencyHz, QStringList cameras) {
    CallMediaSettings settings;
    settings.videoSources = std::move(cameras);
    settings.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(frequencyHz);
    settings.audioSink = QStringLiteral("fakesink sync=false async=false");
    settings.localAddresses = {QStringLiteral("127.0.0.1")};
    return settings;
}

// A session whose connection is not a GStreamer one is ignored, leaving reports at 0 and latest at
// -1000. The handler lives as long as the connection and writes to this meter, so the meter must
// outlive it.
void LevelMeter::watch(CallMediaSession& session) {
    auto* connection = dynamic_cast<GstPeerConnection*>(session.peerConnection());
    if (!connection) {
        return;
    }
    QObject::connect(connection, &GstPeerConnection::receivedAudioLevel, connection, [this](double level) {
        m_latest = level;
        ++m_reports;
    });
}

QString testCamera(const QString& pattern) {
    return QStringLiteral("videotestsrc is-live=true pattern=%1").arg(pattern);
}

// Each channel may differ by up to 39, which leaves room for colour shifts: a red of 220 passes
// for 255, one of 215 does not.
bool seesColour(const RtcVideoRenderer& renderer, QColor colour) {
    if (!renderer.hasFrame()) {
        return false;
    }
    const QColor seen = renderer.frame().pixelColor(renderer.frame().rect().center());
    return std::abs(seen.red() - colour.red()) < 40 && std::abs(seen.green() - colour.green()) < 40 &&
           std::abs(seen.blue() - colour.blue()) < 40;
}

IceConfig loopbackIce() {
    return IceConfig{{}, QString(), QString(), false};
}

namespace {

// Video is asked for just when cameras are given.
std::shared_ptr<CallMediaSession> openSession(int tone, const QStringList& cameras) {
    auto stack = std::make_shared<GstWebRtcStack>(testToneSettings(tone, cameras));
    CallMediaOpener opener(stack, std::make_shared<QtTimerFactory>());
    return runTask(opener.open(!cameras.isEmpty()), 30s);
}

} // namespace

std::unique_ptr<MediaPair> MediaPair::open(const IceConfig& ice, int callerTone, int calleeTone, QStringList callerCameras,
                                           QStringList calleeCameras) {
    auto pair = std::make_unique<MediaPair>();
    pair->caller = openSession(callerTone, callerCameras);
    pair->callee = openSession(calleeTone, calleeCameras);
    // The handlers hold a plain pointer, which stays valid when the unique_ptr is moved to the
    // caller.
    MediaPair* self = pair.get();
    QObject::connect(self->caller.get(), &CallMediaSession::localCandidate, self->callee.get(),
                     [self](const QJsonObject& candidate) {
                         detach(self->callee->addRemoteCandidate(candidate), QStringLiteral("test: callee candidate"));
                     });
    QObject::connect(self->callee.get(), &CallMediaSession::localCandidate, self->caller.get(),
                     [self](const QJsonObject& candidate) {
                         detach(self->caller->addRemoteCandidate(candidate), QStringLiteral("test: caller candidate"));
                     });
    QObject::connect(self->caller.get(), &CallMediaSession::linkChanged, self->caller.get(), [self](CallLink link) {
        self->callerLink = link;
        self->callerLinks << link;
    });
    QObject::connect(self->callee.get(), &CallMediaSession::linkChanged, self->callee.get(),
                     [self](CallLink link) { self->calleeLink = link; });
    // Connecting comes after the wiring, so no early candidate or link change is lost.
    runTask(self->caller->connect(ice), 10s);
    runTask(self->callee->connect(ice), 10s);
    return pair;
}

void MediaPair::negotiate(bool iceRestart) {
    const QJsonObject offer = runTask(caller->createOffer(iceRestart), 10s);
    const QJsonObject answer = runTask(callee->acceptOffer(offer), 10s);
    runTask(caller->applyAnswer(answer), 10s);
    firstOfferCredentials = iceCredentialsOf(offer.value(QStringLiteral("sdp")).toString());
    firstAnswerCredentials = iceCredentialsOf(answer.value(QStringLiteral("sdp")).toString());
}

// A side can be null: if opening the callee throws, the pair is destroyed with just a caller.
MediaPair::~MediaPair() {
    if (caller) {
        runTask(caller->close(), 10s);
    }
    if (callee) {
        runTask(callee->close(), 10s);
    }
}

} // namespace ravolin::test
