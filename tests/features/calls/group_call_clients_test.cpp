// Group calls through the test backend on real time and real media: three clients with
// tones of their own and a headless chromium page that speaks the group frames, in one
// group room; and a one-to-one call answered during a group call.
#include "backend_call_client.h"

#include "calls/group_calls_area.h"
#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "chromium_peer.h"
#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "features/calls/group_call_mesh.h"
#include "features/calls/group_calls_api.h"
#include "features/calls/group_media.h"
#include "support/wait_until.h"

#include <QStandardPaths>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The other side's tone in a one-to-one call, in dB below full scale.
constexpr double kHeardDb = -45;
// Long enough for a loaded two-core machine to link four parties.
constexpr auto kLinkWait = 60s;

// The loudness of what a client's link to user receives; -1 without such a link.
double hearing(BackendCallClient& client, qint64 userId) {
    // value() gives a null link for an unknown user, and a link may not have its media yet; both
    // cases end in -1, so a wait for sound simply goes on.
    const auto link = client.group->links().value(userId);
    if (!link || !link->media) {
        return -1;
    }
    // A link that has no level to report also reads as -1.
    return runTask(link->media->remoteLevel(), 10s).value_or(-1);
}

// True only when the client's links are exactly these users and all are connected. The sizes are
// compared first, so a leftover link fails it: links to {b, c} do not match {b}.
bool linkedTo(BackendCallClient& client, const QList<qint64>& userIds) {
    const auto& links = client.group->links();
    if (links.size() != userIds.size()) {
        return false;
    }
    return std::all_of(userIds.begin(), userIds.end(), [&](qint64 userId) {
        const auto link = links.value(userId);
        return link && link->phase == PeerPhase::connected;
    });
}

// Text for failure messages: the group phase, then the user id and phase of each link.
std::string phasesOf(BackendCallClient& client) {
    QString text = toString(client.group->phase());
    for (const auto& link : client.group->links()) {
        text += u" %1:%2"_s.arg(link->userId).arg(toString(link->phase));
    }
    return text.toStdString();
}

// One backend, three real clients in one group room, and a fourth member, web, who has no client
// here because the chromium page plays that part.
class GroupCallClientsTest : public ::testing::Test {
protected:
    // The room must exist with all four members before a test starts a call in it, and each client
    // must be connected to be rung.
    void SetUp() override {
        web = backend.addUser({u"web@example.com"_s, {}, u"Web"_s});
        room = backend.chatRooms().createGroup(u"Hikers"_s, ada.client.user.id,
                                               {bob.client.user.id, cy.client.user.id, web.id});
        for (BackendCallClient* client : {&ada, &bob, &cy}) {
            ASSERT_TRUE(client->connect());
        }
    }

    // Each call issues a new session for the web user; the page finds its user, token and room in
    // the query.
    QUrl pageUrl() {
        QUrl url(backend.baseUrl().toString() + u"/_test/group-call-peer"_s);
        QUrlQuery query;
        query.addQueryItem(u"user"_s, QString::number(web.id));
        query.addQueryItem(u"token"_s, backend.issueSession(web.id).accessToken);
        query.addQueryItem(u"room"_s, QString::number(room));
        url.setQuery(query);
        return url;
    }

    // What the page last reported about its link to a user. Without a report or link this is an
    // empty object, whose values read as an empty string, 0 or false.
    QJsonObject pageLink(qint64 userId) {
        return backend.groupCalls().pageReport(web.id).value("links"_L1).toObject().value(QString::number(userId)).toObject();
    }
    // The page's counterpart of linkedTo(), with the same exact match. ICE reports a working link
    // as "connected" and, once its checks are finished, as "completed", so both count.
    bool pageLinkedTo(const QList<qint64>& userIds) {
        const QJsonObject links = backend.groupCalls().pageReport(web.id).value("links"_L1).toObject();
        if (links.size() != userIds.size()) {
            return false;
        }
        return std::all_of(userIds.begin(), userIds.end(), [&](qint64 userId) {
            const QString state = pageLink(userId).value("state"_L1).toString();
            return state == "connected"_L1 || state == "completed"_L1;
        });
    }

    // Member order matters: the backend is started by the initializer of port, before the clients
    // below are built against it, and it is destroyed after them.
    testbackend::TestBackend backend;
    quint16 port = backend.start();
    // Cameras open in video calls only.
    BackendCallClient ada{backend, u"ada@example.com"_s, 440, {testCamera(u"red"_s)}};
    BackendCallClient bob{backend, u"bob@example.com"_s, 660, {testCamera(u"blue"_s)}};
    BackendCallClient cy{backend, u"cy@example.com"_s, 880, {testCamera(u"green"_s)}};
    testbackend::SeededUser web;
    qint64 room = 0;
};

TEST_F(GroupCallClientsTest, FourJoinHearEachOtherOneMutesAndOneLeaves) {
    if (QStandardPaths::findExecutable(u"chromium"_s).isEmpty()) {
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    }
    const qint64 a = ada.client.user.id;
    const qint64 b = bob.client.user.id;
    const qint64 c = cy.client.user.id;
    // The task is detached, so the test goes on at once and follows the call through its phases
    // instead.
    detach(ada.group->startGroupCall(room, CallKind::voice), u"test: start"_s);
    ASSERT_TRUE(waitUntil([&] { return ada.group->phase() == GroupCallPhase::inCall; }, 20s)) << phasesOf(ada);
    // Both must be ringing before the next steps, since accept() and decline() answer a ring.
    ASSERT_TRUE(waitUntil(
        [&] { return bob.group->phase() == GroupCallPhase::incoming && cy.group->phase() == GroupCallPhase::incoming; }, 10s));

    detach(bob.group->accept(), u"test: accept"_s);
    detach(cy.group->decline(), u"test: decline"_s);
    // Only Ada and Bob are in the call at this point, so each has exactly one link.
    ASSERT_TRUE(waitUntil([&] { return linkedTo(ada, {b}) && linkedTo(bob, {a}); }, kLinkWait)) << phasesOf(ada) << " / " << phasesOf(bob);
    ASSERT_TRUE(waitUntil([&] { return cy.group->phase() == GroupCallPhase::idle; }, 10s)) << phasesOf(cy);

    // Cy joins later from the list of live calls.
    RestGroupCallsApi cyApi(cy.client.api);
    const QList<GroupCallResponse> live = runTask(cyApi.live(), 10s);
    // The live list also carries the caller's own member state: Cy's refusal is recorded, yet it
    // does not keep Cy from joining below.
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live.first().groupCall.roomId, room);
    EXPECT_EQ(live.first().me->state, GroupMemberState::declined);
    detach(cy.group->joinGroupCall(live.first().groupCall.id, live.first().groupCall.kind), u"test: join"_s);

    ChromiumPeer chromium;
    ASSERT_TRUE(chromium.open(pageUrl()));
    // Four parties make a full mesh of six links. Each is checked from both ends: the clients by
    // their own links, the page by its report to the backend.
    ASSERT_TRUE(waitUntil(
        [&] {
            return linkedTo(ada, {b, c, web.id}) && linkedTo(bob, {a, c, web.id}) && linkedTo(cy, {a, b, web.id}) &&
                   pageLinkedTo({a, b, c});
        },
        kLinkWait))
        << phasesOf(ada) << " / " << phasesOf(bob) << " / " << phasesOf(cy) << " / "
        << QJsonDocument(backend.groupCalls().pageReport(web.id)).toJson().toStdString();

    // Every link carries the other side's audio: our tones, and chromium's beeps, which
    // are loud only now and then.
    const QList<BackendCallClient*> clients{&ada, &bob, &cy};
    // Covers all twelve directions of sound: six between the three clients, three from the page to
    // a client and three from a client to the page.
    for (BackendCallClient* client : clients) {
        for (BackendCallClient* other : clients) {
            if (other != client) {
                EXPECT_TRUE(waitUntil([&] { return hearing(*client, other->client.user.id) > kToneLevel; }, 20s))
                    << client->client.user.email.toStdString() << " hears " << other->client.user.email.toStdString();
            }
        }
        EXPECT_TRUE(waitUntil([&] { return hearing(*client, web.id) > kToneLevel; }, 20s))
            << client->client.user.email.toStdString() << " hears the page";
        // A maximum does not fall again, so it suits this check; the silence after the mute is
        // read from audioLevel instead.
        EXPECT_TRUE(waitUntil(
            [&] { return pageLink(client->client.user.id).value("maxAudioLevel"_L1).toDouble() > kToneLevel; }, 20s))
            << "the page hears " << client->client.user.email.toStdString();
    }

    // Ada mutes: the others hear only each other.
    detach(ada.group->toggleMute(), u"test: mute"_s);
    // Both listeners must find Ada silent in the same poll.
    EXPECT_TRUE(waitUntil([&] { return hearing(bob, a) < kSilenceLevel && hearing(cy, a) < kSilenceLevel; }, 10s))
        << hearing(bob, a) << " " << hearing(cy, a);
    EXPECT_TRUE(waitUntil([&] { return pageLink(a).value("audioLevel"_L1).toDouble() < kSilenceLevel; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return pageLink(a).value("peerMuted"_L1).toBool(); }, 10s)) << "told by its state";
    // The mute also arrives as a state, so a listener can tell a muted member from a quiet one.
    EXPECT_TRUE(waitUntil([&] { return bob.group->links().value(a)->muted; }, 10s));
    // Bob and Cy still hear each other, which shows that the silence is Ada's alone and not a
    // broken call.
    EXPECT_GT(hearing(bob, c), kToneLevel);
    EXPECT_GT(hearing(cy, b), kToneLevel);
    EXPECT_GT(hearing(ada, b), kToneLevel) << "Ada still hears them";

    // Cy leaves: the others let its link go.
    detach(cy.group->leave(), u"test: leave"_s);
    // The exact match of linkedTo() makes this wait until Cy's link is gone from all three sides,
    // not just until the remaining links are connected.
    EXPECT_TRUE(waitUntil([&] { return linkedTo(ada, {b, web.id}) && linkedTo(bob, {a, web.id}) && pageLinkedTo({a, b}); },
                          20s))
        << phasesOf(ada) << " / " << phasesOf(bob);
    EXPECT_GT(hearing(ada, b), kToneLevel);
    // The page collects its errors over the whole run, so this covers the joining, the mute and
    // the leave.
    EXPECT_TRUE(backend.groupCalls().pageReport(web.id).value("errors"_L1).toArray().isEmpty())
        << QJsonDocument(backend.groupCalls().pageReport(web.id).value("errors"_L1).toArray()).toJson().toStdString();
}

TEST_F(GroupCallClientsTest, OnASlowSignallingPathADroppedSocketKeepsItsSessionAndAWithheldUpdateIsRepaired) {
    const qint64 a = ada.client.user.id;
    const qint64 b = bob.client.user.id;
    const qint64 c = cy.client.user.id;
    // Set before the call starts, so that the first offers and answers are already delayed.
    backend.groupCalls().setSignalDelay(300ms);
    detach(ada.group->startGroupCall(room, CallKind::voice), u"test: start"_s);
    ASSERT_TRUE(waitUntil([&] { return bob.group->phase() == GroupCallPhase::incoming; }, 20s));
    detach(bob.group->accept(), u"test: accept"_s);
    ASSERT_TRUE(waitUntil([&] { return linkedTo(ada, {b}) && linkedTo(bob, {a}); }, kLinkWait)) << phasesOf(ada);

    // Bob's socket goes; his session stays joined and the media goes on.
    backend.chatSockets().dropUser(b);
    ASSERT_TRUE(waitUntil([&] { return bob.repository->isOnline(); }, 20s));
    // Nothing in the test accepts or joins again, so being in the call after the reconnect means
    // the session was kept.
    EXPECT_EQ(bob.group->phase(), GroupCallPhase::inCall);
    EXPECT_TRUE(waitUntil([&] { return hearing(ada, b) > kToneLevel && hearing(bob, a) > kToneLevel; }, 10s));

    // Ada never hears of Cy's joining; Cy's offer makes her fetch the call.
    backend.groupCalls().withholdNextUpdate(a);
    ASSERT_TRUE(waitUntil([&] { return cy.group->phase() == GroupCallPhase::incoming; }, 10s));
    // The withholding was asked for just before this, so the update Ada misses is the one about
    // Cy's joining.
    detach(cy.group->accept(), u"test: accept"_s);
    EXPECT_TRUE(waitUntil([&] { return linkedTo(ada, {b, c}) && linkedTo(cy, {a, b}); }, kLinkWait))
        << phasesOf(ada) << " / " << phasesOf(cy);
    ASSERT_TRUE(ada.group->call().has_value());
    // Ada's own copy of the call must list Cy too: Ada, Bob and Cy make 3. A link alone would not
    // show that the missed update was made up for.
    EXPECT_EQ(ada.group->call()->participants.size(), 3);
}

TEST_F(GroupCallClientsTest, AOneToOneCallAnsweredDuringAGroupCallHoldsItAndTheGroupGetsItsStateBack) {
    const qint64 a = ada.client.user.id;
    const qint64 b = bob.client.user.id;
    // The one-to-one call runs in the direct room of Cy and Bob, apart from the group's room.
    const qint64 direct = backend.chatRooms().directRoom(cy.client.user.id, b);
    detach(ada.group->startGroupCall(room, CallKind::video), u"test: start"_s);
    ASSERT_TRUE(waitUntil(
        [&] { return bob.group->phase() == GroupCallPhase::incoming && cy.group->phase() == GroupCallPhase::incoming; }, 20s));
    detach(bob.group->accept(), u"test: accept"_s);
    detach(cy.group->decline(), u"test: decline"_s);
    ASSERT_TRUE(waitUntil([&] { return linkedTo(ada, {b}); }, kLinkWait)) << phasesOf(ada);
    // This reference is used until the end of the test, so it relies on Ada's link to Bob and its
    // media outliving the hold.
    GroupPeerMedia& bobToAda = *ada.group->links().value(b)->media;
    // Bob is seen and heard before the hold, so that silence and missing frames later can be put
    // down to it.
    ASSERT_TRUE(waitUntil([&] { return seesColour(bobToAda.renderer(), Qt::blue) && hearing(ada, b) > kToneLevel; }, 20s));

    // Cy calls Bob with video; Bob answers while in the group call.
    detach(cy.controller->startCall(CallKind::video, CallPeer::ofUserId(b), direct), u"test: call"_s);
    ASSERT_TRUE(waitUntil([&] { return bob.controller->phase() == CallPhase::incoming; }, 20s));
    detach(bob.controller->answer(), u"test: answer"_s);
    ASSERT_TRUE(waitUntil([&] { return bob.controller->phase() == CallPhase::active; }, kLinkWait))
        << toString(bob.controller->phase()).toStdString();
    EXPECT_TRUE(bob.group->isHeld());

    // The group hears nothing of Bob and is told he is muted with the camera off.
    EXPECT_TRUE(waitUntil([&] { return hearing(ada, b) < kSilenceLevel; }, 10s)) << hearing(ada, b);
    // Looks the link up anew each time and dereferences it unchecked below, so Ada must keep a
    // link to Bob throughout.
    const auto bobAsAdaSees = [&] { return ada.group->links().value(b); };
    EXPECT_TRUE(waitUntil([&] { return bobAsAdaSees()->muted && !bobAsAdaSees()->cameraOn; }, 10s));
    // What the group is told and what Bob chose are kept apart: the others see him muted with no
    // camera, while his own settings are unchanged and can be restored.
    EXPECT_FALSE(bob.group->muted()) << "his own choice stays";
    EXPECT_TRUE(bob.group->cameraOn());
    // Cy sees Bob's camera, which the group let go; the group gets no picture of it.
    int framesDuringHold = 0;
    // Counts the frames Ada's renderer gets from Bob from here on; the slot writes to a local
    // variable, so it is disconnected once the count has been checked.
    const QMetaObject::Connection counting =
        QObject::connect(&bobToAda.renderer(), &RtcVideoRenderer::frameChanged, [&framesDuringHold] { ++framesDuringHold; });
    // The media pointer is null until the call has media, and the next line dereferences it.
    ASSERT_TRUE(waitUntil([&] { return cy.controller->media() != nullptr; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return seesColour(cy.controller->media()->remoteRenderer(), Qt::blue); }, 20s));
    ASSERT_TRUE(cy.watchMedia());
    EXPECT_TRUE(waitUntil([&] { return cy.hears.latest() > kHeardDb; }, 20s)) << "and hears him: " << cy.hears.latest();
    // Here the wait is expected to run out: for two more seconds the count must not pass 1. A
    // single frame still on its way when the count began is allowed.
    EXPECT_FALSE(waitUntil([&] { return framesDuringHold > 1; }, 2s)) << framesDuringHold;
    QObject::disconnect(counting);

    // The one-to-one call ends: the group hears and sees Bob again.
    detach(cy.controller->hangUp(), u"test: hang up"_s);
    // Nothing is asked of Bob's group call; the end of the one-to-one call alone has to lift the
    // hold.
    ASSERT_TRUE(waitUntil([&] { return !bob.group->isHeld(); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return hearing(ada, b) > kToneLevel; }, 20s));
    EXPECT_TRUE(waitUntil([&] { return !bobAsAdaSees()->muted && bobAsAdaSees()->cameraOn; }, 10s));
    int framesAfter = 0;
    const QMetaObject::Connection again =
        QObject::connect(&bobToAda.renderer(), &RtcVideoRenderer::frameChanged, [&framesAfter] { ++framesAfter; });
    // The colour alone would prove little, as the renderer may still hold its last blue picture.
    // At least six new frames show that the camera is really sending again.
    EXPECT_TRUE(waitUntil([&] { return framesAfter > 5 && seesColour(bobToAda.renderer(), Qt::blue); }, 20s));
    QObject::disconnect(again);
    EXPECT_TRUE(linkedTo(bob, {a}));
}

} // namespace
} // namespace ravolin::test
