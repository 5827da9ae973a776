// Our client against a standard WebRTC stack: a headless chromium page that speaks the
// call frames with the test backend calls our client and is called by it, and one side
// restarts ICE on its established connection each time.
#include "backend_call_client.h"

#include "calls/calls_area.h"
#include "chat/chat_rooms.h"
#include "chromium_peer.h"
#include "core/async/detach.h"
#include "coturn_server.h"
#include "features/calls/call_media_session.h"
#include "features/calls/media/sdp_ice.h"
#include "support/wait_until.h"

#include <QStandardPaths>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr double kHeard = -45;

class CallChromiumInteropTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(u"chromium"_s).isEmpty()) {
            GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
        }
        web = backend.addUser({u"web@example.com"_s, {}, u"Web"_s});
        room = backend.chatRooms().directRoom(web.id, ada.client.user.id);
        ASSERT_TRUE(ada.connect());
    }

    QUrl pageUrl(const QString& mode, bool video = false) {
        QUrl url(backend.baseUrl().toString() + u"/_test/call-peer"_s);
        QUrlQuery query;
        query.addQueryItem(u"user"_s, QString::number(web.id));
        query.addQueryItem(u"token"_s, backend.issueSession(web.id).accessToken);
        query.addQueryItem(u"mode"_s, mode);
        query.addQueryItem(u"room"_s, QString::number(room));
        query.addQueryItem(u"video"_s, video ? u"1"_s : u"0"_s);
        url.setQuery(query);
        return url;
    }

    QJsonObject report() { return backend.calls().pageReport(web.id); }
    std::string frameTrace() {
        QString trace;
        for (qint64 user : {web.id, ada.client.user.id}) {
            trace += u"\nto "_s + QString::number(user) + u":"_s;
            for (const QJsonObject& frame : backend.calls().framesTo(user)) {
                trace += u' ' + frame.value("type"_L1).toString() + u'/' + frame.value("signal"_L1).toString();
                trace += frame.value("payload"_L1).toObject().value("sdp"_L1).toString();
            }
        }
        return trace.toStdString();
    }
    qint64 packetsReceived() { return report().value("packetsReceived"_L1).toInteger(); }
    bool pageConnected() {
        const QString state = report().value("state"_L1).toString();
        return state == "connected"_L1 || state == "completed"_L1;
    }

    // The ICE credentials of every description our client sent the page.
    QList<IceCredentials> ourCredentials() {
        QList<IceCredentials> found;
        for (const QJsonObject& frame : backend.calls().framesTo(web.id)) {
            if (const auto credentials = iceCredentialsOf(frame.value("payload"_L1).toObject().value("sdp"_L1).toString())) {
                found << *credentials;
            }
        }
        return found;
    }

    // Audio flows both ways for a while: the page keeps receiving and we keep hearing.
    void expectAudioBothWays() {
        const qint64 before = packetsReceived();
        EXPECT_TRUE(waitUntil([&] { return packetsReceived() > before + 100; }, 10s)) << packetsReceived();
        EXPECT_TRUE(waitUntil([&] { return ada.hears.latest() > kHeard; }, 10s)) << ada.hears.latest();
        EXPECT_TRUE(pageConnected()) << report().value("state"_L1).toString().toStdString();
        EXPECT_TRUE(report().value("errors"_L1).toArray().isEmpty())
            << QJsonDocument(report().value("errors"_L1).toArray()).toJson().toStdString();
    }

    testbackend::TestBackend backend;
    quint16 port = backend.start();
    BackendCallClient ada{backend, u"ada@example.com"_s, 440, {u"videotestsrc is-live=true pattern=red"_s}};
    testbackend::SeededUser web;
    qint64 room = 0;
    ChromiumPeer chromium;
};

TEST_F(CallChromiumInteropTest, ThePageCallsUsAndRestartsIceOnTheSameConnection) {
    ASSERT_TRUE(chromium.open(pageUrl(u"call"_s)));
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::incoming; }, 30s));
    detach(ada.controller->answer(), u"test: answer"_s);
    ASSERT_TRUE(waitUntil([&] { return ada.controller->media() != nullptr; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::active; }, 20s))
        << toString(ada.controller->phase()).toStdString();
    ASSERT_TRUE(ada.watchMedia());
    expectAudioBothWays();

    // Restarted only once media flows both ways: on a timer, a loaded machine could have
    // the restart land while the connection is still being made, which is another case.
    backend.calls().requestPageRestart(web.id);
    ASSERT_TRUE(waitUntil([&] { return report().value("restartsSent"_L1).toInt() == 1; }, 10s));
    // Our answer to the restart carries credentials of its own.
    ASSERT_TRUE(waitUntil([&] { return ourCredentials().size() == 2; }, 10s));
    EXPECT_NE(ourCredentials().at(0), ourCredentials().at(1));
    waitUntil([] { return false; }, 3s);
    expectAudioBothWays();
    EXPECT_EQ(ada.controller->phase(), CallPhase::active);
}

TEST_F(CallChromiumInteropTest, AVideoCallCarriesPicturesBothWays) {
    ASSERT_TRUE(chromium.open(pageUrl(u"call"_s, true)));
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::incoming; }, 30s));
    EXPECT_EQ(ada.controller->kind(), CallKind::video);
    detach(ada.controller->answer(), u"test: answer"_s);
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::active; }, 20s))
        << toString(ada.controller->phase()).toStdString() << frameTrace();
    // The page's fake camera reaches our decoder and our renderer.
    const RtcVideoRenderer& seen = ada.controller->media()->remoteRenderer();
    ASSERT_TRUE(waitUntil([&] { return seen.hasFrame(); }, 10s));
    EXPECT_GT(seen.frame().width(), 0);
    // Ours reaches the page, which decodes it as VP8, and keeps on doing so.
    ASSERT_TRUE(waitUntil([&] { return report().value("videoFramesDecoded"_L1).toInt() > 24; }, 10s))
        << QJsonDocument(report()).toJson().toStdString();
    EXPECT_EQ(report().value("videoCodec"_L1).toString(), u"video/VP8"_s);
    EXPECT_GT(report().value("videoFramesSent"_L1).toInt(), 0);
    const int decoded = report().value("videoFramesDecoded"_L1).toInt();
    EXPECT_TRUE(waitUntil([&] { return report().value("videoFramesDecoded"_L1).toInt() > decoded + 24; }, 5s));
    ASSERT_TRUE(ada.watchMedia());
    expectAudioBothWays();
}

// Our side is relay-only through a local coturn; stopping the relay breaks the path.
TEST_F(CallChromiumInteropTest, WeCallThePageAndItAppliesOurRestartAfterThePathBreaks) {
    CoturnServer turn;
    if (!turn.start()) {
        GTEST_SKIP() << "coturn is not installed (scripts/setup installs it)";
    }
    const IceConfig relay = turn.relayIce();
    backend.calls().setIce(testbackend::CallIceSettings{relay.urls, relay.username, relay.credential, std::nullopt});
    ASSERT_TRUE(chromium.open(pageUrl(u"answer"_s)));
    // The page has loaded once it reports.
    ASSERT_TRUE(waitUntil([&] { return !report().isEmpty(); }, 30s));
    detach(ada.controller->startCall(CallKind::voice, CallPeer::ofUserId(web.id), room), u"test: call"_s);
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::active; }, 30s))
        << toString(ada.controller->phase()).toStdString() << QJsonDocument(report()).toJson().toStdString() << frameTrace();
    ASSERT_TRUE(ada.watchMedia());
    expectAudioBothWays();

    turn.pause();
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::reconnecting; }, 30s));
    // The page takes our restart while the relay is still down; the checks it starts
    // succeed once the relay runs again.
    ASSERT_TRUE(waitUntil([&] { return report().value("restartsApplied"_L1).toInt() >= 1; }, 20s));
    turn.resume();
    ASSERT_TRUE(waitUntil([&] { return ada.controller->phase() == CallPhase::active; }, 30s))
        << toString(ada.controller->phase()).toStdString();
    const QList<IceCredentials> sent = ourCredentials();
    ASSERT_GE(sent.size(), 2);
    EXPECT_NE(sent.first(), sent.last());
    ada.hears = LevelMeter();
    ASSERT_TRUE(ada.watchMedia());
    expectAudioBothWays();
}

} // namespace
} // namespace ravolin::test
