// The mesh of a joined group call on fake time with fake media: who offers, links that
// come and go, the bitrate cap, signals that come early, restarts and who is speaking.
#include "group_call_fixture.h"

#include "core/async/detach.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Drives the mesh directly, without a controller or server. What the mesh asks of its surroundings
// ends up in fields: frames in sent, and counts in iceAsked, changes and resyncs. A test passes in
// a participant list or a signal, both of which settle time, and then looks at the links and these
// records.
class GroupCallMeshTest : public ::testing::Test {
protected:
    static constexpr qint64 kMe = 1;

    GroupCallMeshTest() {
        // The lambda captures nothing and takes the fixture as a parameter. The closure is a
        // temporary that is gone after this statement, while parameters are kept in the
        // coroutine's own frame, so self stays valid when the coroutine resumes later.
        detach([](GroupCallMeshTest* self) -> QCoro::Task<> {
            self->local = co_await GroupLocalMedia::open(std::make_shared<LocalMediaOpener>(self->stack, self->time), self->video);
        }(this),
               u"test: media"_s);
        // The media must be open before the setup is filled, because localMedia takes the value
        // local has at that moment, which would still be null.
        time->settle();
        GroupCallMesh::Setup setup;
        setup.callId = u"g1"_s;
        setup.myUserId = kMe;
        setup.video = video;
        setup.localMedia = local;
        // A frame is recorded even when online is false; only the result tells the mesh that it
        // didn't go out.
        setup.send = [this](const QJsonObject& frame) {
            sent << frame;
            return online;
        };
        setup.iceConfig = [this]() -> QCoro::Task<std::optional<IceConfig>> {
            ++iceAsked;
            co_return testIce();
        };
        setup.changed = [this] { ++changes; };
        setup.requestResync = [this] { ++resyncs; };
        setup.timers = time;
        setup.clock = time;
        mesh = std::make_shared<GroupCallMesh>(std::move(setup));
    }
    ~GroupCallMeshTest() override {
        // Closing runs to its end here, while the fields that the setup's callbacks write to still
        // exist.
        detach(mesh->close(), u"test: close"_s);
        time->settle();
    }

    // The participants of the call with me at joinSeq mine; the others by user at the seq given.
    void participants(QList<std::pair<qint64, qint64>> others, qint64 mine) {
        // The list stands for the whole call, so a user left out counts as gone. participants({{2,
        // 3}}, 5) lists "s2-3" and then me as "s1-5".
        QList<GroupCallParticipant> list{participant(kMe, mine)};
        for (const auto& [user, seq] : others) {
            list << participant(user, seq);
        }
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.joinSeq < b.joinSeq; });
        // signal() builds toSession from this number, so frames made afterwards are addressed to
        // my current session.
        myJoinSeq = mine;
        mesh->applyParticipants(list, mine, participant(kMe, mine).sessionId);
        time->settle();
    }
    QJsonObject signal(qint64 from, qint64 fromSeq, const QString& name, const QJsonObject& payload = {}) const {
        // The sender's session is computed from its user and join number and not looked up, so a
        // signal can come from a session that no list has named yet.
        return QJsonObject{{u"type"_s, u"call.group.signal"_s},    {u"callId"_s, u"g1"_s},
                           {u"from"_s, from},                      {u"fromSession"_s, participant(from, fromSeq).sessionId},
                           {u"to"_s, kMe},                         {u"toSession"_s, participant(kMe, myJoinSeq).sessionId},
                           {u"signal"_s, name},                    {u"payload"_s, payload}};
    }
    void handle(const QJsonObject& frame) {
        mesh->handleSignal(frame);
        time->settle();
    }
    FakePeerConnection* connectionTo(qint64 userId) const {
        const auto link = mesh->links().value(userId);
        return link && link->media ? static_cast<FakePeerConnection*>(link->media->peerConnection()) : nullptr;
    }
    QStringList signalsTo(qint64 userId) const {
        QStringList names;
        for (const QJsonObject& frame : sent) {
            // The type needs no check here, as sent holds just what the mesh sends.
            if (frame.value("to"_L1).toInteger() == userId) {
                names << frame.value("signal"_L1).toString();
            }
        }
        return names;
    }
    // The user must have a link, because a missing one would be a null pointer here.
    PeerPhase phaseOf(qint64 userId) const { return mesh->links().value(userId)->phase; }
    std::optional<int> capOf(qint64 userId) const {
        FakePeerConnection* connection = connectionTo(userId);
        const auto senders = connection ? connection->sendersOf(u"video"_s) : QList<std::shared_ptr<FakeSender>>();
        // No cap is reported without a connection, a video sender or an encoding, so a comparison
        // with a number then fails instead of reading from an empty list.
        if (senders.isEmpty() || senders.first()->sendParameters.encodings.isEmpty()) {
            return std::nullopt;
        }
        return senders.first()->sendParameters.encodings.first().maxBitrate;
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::shared_ptr<FakeWebRtcStack> stack = std::make_shared<FakeWebRtcStack>();
    bool video = true;
    std::shared_ptr<GroupLocalMedia> local;
    std::shared_ptr<GroupCallMesh> mesh;
    QList<QJsonObject> sent;
    bool online = true;
    int iceAsked = 0;
    int changes = 0;
    int resyncs = 0;
    qint64 myJoinSeq = 0;
    LogCapture log;
};

TEST_F(GroupCallMeshTest, TheSessionThatJoinedLaterOffersAndTheEarlierOneAnswers) {
    participants({{2, 3}}, 5);
    EXPECT_EQ(phaseOf(2), PeerPhase::offering);
    EXPECT_EQ(signalsTo(2), (QStringList{u"offer"_s}));
    // An offer from the side that should answer is logged and leaves the link usable: the answer
    // further down still brings it to connecting.
    handle(signal(2, 3, u"offer"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, u"x"_s}}));
    EXPECT_TRUE(log.contains(u"group call: signal offer not for this side"_s));

    participants({{2, 3}, {4, 7}}, 5);
    EXPECT_EQ(phaseOf(4), PeerPhase::waitingOffer);
    EXPECT_EQ(connectionTo(4), nullptr) << "no media until the offer comes";
    handle(signal(4, 7, u"offer"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, u"v=0"_s}}));
    EXPECT_EQ(signalsTo(4), (QStringList{u"answer"_s}));
    EXPECT_EQ(phaseOf(4), PeerPhase::connecting);

    handle(signal(2, 3, u"answer"_s, QJsonObject{{u"type"_s, u"answer"_s}, {u"sdp"_s, u"v=0"_s}}));
    EXPECT_EQ(phaseOf(2), PeerPhase::connecting);
    // The answer alone takes the phase no further than connecting; it is the ICE state that makes
    // the link connected and lets my own state go out.
    connectionTo(2)->setState(RtcIceConnectionState::connected);
    time->settle();
    EXPECT_EQ(phaseOf(2), PeerPhase::connected);
    EXPECT_EQ(signalsTo(2).last(), u"state"_s) << "my state goes out once connected";
    handle(signal(2, 3, u"state"_s, QJsonObject{{u"muted"_s, true}, {u"cameraOn"_s, false}}));
    EXPECT_TRUE(mesh->links().value(2)->muted);
    EXPECT_FALSE(mesh->links().value(2)->cameraOn);
}

TEST_F(GroupCallMeshTest, ARejoinWithALaterSessionReplacesTheLinkAndAnEarlierOneIsIgnored) {
    participants({{2, 3}}, 5);
    // Holding the link keeps it readable after the mesh has dropped it from its links.
    const std::shared_ptr<GroupPeerLink> first = mesh->links().value(2);
    FakePeerConnection* firstConnection = connectionTo(2);
    participants({{2, 6}}, 5);
    EXPECT_TRUE(first->closed);
    EXPECT_TRUE(firstConnection->operations.contains(u"close"_s));
    EXPECT_EQ(mesh->links().value(2)->sessionId, participant(2, 6).sessionId);
    EXPECT_EQ(phaseOf(2), PeerPhase::waitingOffer) << "it joined after me now";
    // Number 4 is below the 6 already linked, so this list is out of date for user 2 and its
    // session must not take over.
    participants({{2, 4}}, 5);
    EXPECT_EQ(mesh->links().value(2)->sessionId, participant(2, 6).sessionId) << "an earlier session is stale";
    participants({}, 5);
    EXPECT_TRUE(mesh->links().isEmpty());
}

TEST_F(GroupCallMeshTest, TheVideoCapIsLowerAboveThreeLinksAndRisesAgainWhenOneLeaves) {
    participants({{2, 1}, {3, 2}, {4, 3}, {5, 4}}, 9);
    for (const qint64 user : {2, 3, 4, 5}) {
        EXPECT_EQ(capOf(user), GroupCallMesh::kLargeMeshBitrate) << user;
    }
    // Losing user 5 takes the mesh from four links to three, and the higher cap has to reach the
    // senders that already exist.
    participants({{2, 1}, {3, 2}, {4, 3}}, 9);
    for (const qint64 user : {2, 3, 4}) {
        EXPECT_EQ(capOf(user), GroupCallMesh::kSmallMeshBitrate) << user;
    }
    const auto sender = connectionTo(2)->sendersOf(u"video"_s).first();
    EXPECT_EQ(sender->sendParameters.encodings.first().maxFramerate, 15);
    EXPECT_EQ(sender->sendParameters.degradationPreference, RtcDegradationPreference::balanced);
}

TEST_F(GroupCallMeshTest, SignalsOfSessionsNotYetListedWaitForTheListAndTheHundredAndFirstIsDropped) {
    participants({}, 2);
    // User 3 isn't in the list yet, so this candidate is kept as the first pending signal.
    handle(signal(3, 4, u"ice"_s, QJsonObject{{u"candidate"_s, u"early"_s}}));
    EXPECT_EQ(resyncs, 0) << "only an offer asks for the list";
    handle(signal(3, 4, u"offer"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, u"v=0"_s}}));
    EXPECT_EQ(resyncs, 1);
    // Starts at 2 because a candidate and an offer are already waiting. With a limit of 100, the
    // loop adds 98 and fills the queue exactly.
    for (int index = 2; index < GroupCallMesh::kMaxPendingSignals; ++index) {
        handle(signal(3, 4, u"ice"_s, QJsonObject{{u"candidate"_s, u"c%1"_s.arg(index)}}));
    }
    EXPECT_EQ(mesh->pendingSignals(), GroupCallMesh::kMaxPendingSignals);
    handle(signal(3, 4, u"offer"_s, QJsonObject{{u"type"_s, u"offer"_s}, {u"sdp"_s, u"v=1"_s}}));
    EXPECT_EQ(mesh->pendingSignals(), GroupCallMesh::kMaxPendingSignals) << "the 101st is dropped";
    EXPECT_EQ(resyncs, 2) << "and still asks for the list";

    // Listing the session replays what was kept. User 3 has number 4 against my 2, so it is the
    // offering side and its offer is accepted.
    participants({{3, 4}}, 2);
    EXPECT_EQ(mesh->pendingSignals(), 0);
    FakePeerConnection* connection = connectionTo(3);
    ASSERT_NE(connection, nullptr);
    // One remote offer shows that just the kept one was applied; the offer that found the queue
    // full did not come back.
    EXPECT_EQ(connection->count(u"setRemote offer"_s), 1);
    EXPECT_EQ(connection->count(u"addCandidate early"_s), 1) << "the early candidate is added after the offer";
}

TEST_F(GroupCallMeshTest, AnUnansweredOfferIsSentAgainAsARestartTenSecondsLater) {
    participants({{2, 1}}, 2);
    EXPECT_EQ(signalsTo(2), (QStringList{u"offer"_s}));
    // The first period passes without a second signal. The restart comes at the end of the next
    // one, and on the same connection, as its recorded operations show.
    time->advance(GroupCallMesh::kRestartDelay);
    EXPECT_EQ(signalsTo(2), (QStringList{u"offer"_s})) << "it waits one period";
    time->advance(GroupCallMesh::kRestartDelay);
    EXPECT_EQ(signalsTo(2), (QStringList{u"offer"_s, u"restart"_s}));
    EXPECT_TRUE(connectionTo(2)->operations.contains(u"createOffer restart"_s));
    EXPECT_TRUE(connectionTo(2)->operations.contains(u"setConfiguration"_s));
}

TEST_F(GroupCallMeshTest, ALinkThatNeverConnectsFailsAndAResyncWithRestartBringsItBack) {
    participants({{2, 1}}, 2);
    // The answer is given so that the missing connection, not a missing answer, is what makes the
    // link fail.
    handle(signal(2, 1, u"answer"_s, QJsonObject{{u"type"_s, u"answer"_s}, {u"sdp"_s, u"v=0"_s}}));
    time->advance(GroupCallMesh::kConnectTimeout);
    EXPECT_EQ(phaseOf(2), PeerPhase::failed);
    // Restarts may already have gone out during the timeout, so only signals after this point are
    // compared.
    const qsizetype before = signalsTo(2).size();
    mesh->restartStalled();
    EXPECT_EQ(phaseOf(2), PeerPhase::reconnecting);
    // The phase changes within restartStalled(), but the signal is expected only once work due now
    // has run; no real delay is needed.
    time->advance(0ms);
    EXPECT_EQ(signalsTo(2).mid(before), (QStringList{u"restart"_s})) << "at once";
    connectionTo(2)->setState(RtcIceConnectionState::connected);
    time->settle();
    EXPECT_EQ(phaseOf(2), PeerPhase::connected);
}

TEST_F(GroupCallMeshTest, SpeakingFollowsTheLevelsAndHoldsForEightHundredMilliseconds) {
    participants({{2, 1}}, 2);
    FakePeerConnection* connection = connectionTo(2);
    connection->setState(RtcIceConnectionState::connected);
    time->settle();
    // Sampling is asynchronous, so time is settled before the flags are read.
    const auto sample = [this] {
        detach(mesh->sampleLevels(), u"test: levels"_s);
        time->settle();
    };
    // One set of reports serves both directions: the inbound level, sent as text, is user 2's, and
    // the media source is my own microphone.
    connection->stats = {QJsonObject{{u"type"_s, u"inbound-rtp"_s}, {u"kind"_s, u"audio"_s}, {u"audioLevel"_s, u"0.5"_s}},
                         QJsonObject{{u"type"_s, u"media-source"_s}, {u"kind"_s, u"audio"_s}, {u"audioLevel"_s, 0.03}}};
    sample();
    EXPECT_TRUE(mesh->links().value(2)->speaking);
    EXPECT_FALSE(mesh->iAmSpeaking()) << "0.03 is below the threshold";
    connection->stats = {QJsonObject{{u"type"_s, u"inbound-rtp"_s}, {u"kind"_s, u"audio"_s}, {u"audioLevel"_s, 0.0}}};
    // Silence doesn't end speaking at once. 700 ms after the loud sample the flag still holds, and
    // at exactly 800 ms it is gone. The silent sample in between must not renew the hold.
    time->advance(GroupCallMesh::kSpeakingHold - 100ms);
    sample();
    EXPECT_TRUE(mesh->links().value(2)->speaking) << "held";
    time->advance(100ms);
    sample();
    EXPECT_FALSE(mesh->links().value(2)->speaking);
    // Failing statistics must not escape from sampling. The log line gives the type of the error
    // and not its message.
    connection->statsFailure = std::make_exception_ptr(RtcError("OperationError: gone"));
    sample();
    EXPECT_TRUE(log.contains(u"group call: level (RtcError)"_s));
}

TEST(GroupAudioLevels, TheLoudestQualifyingReportClampedToOne) {
    // The key for the kind can be changed because a report may name its media under "mediaType"
    // instead of "kind".
    const auto report = [](const QString& type, const QJsonValue& level, const QString& kindKey = u"kind"_s) {
        return QJsonObject{{u"type"_s, type}, {kindKey, u"audio"_s}, {u"audioLevel"_s, level}};
    };
    struct Case {
        const char* what;
        QList<QJsonObject> reports;
        bool remote;
        std::optional<double> level;
    };
    QJsonObject remoteTrack = report(u"track"_s, 0.3);
    // A track report doesn't show its direction by its type, so this one is marked as coming from
    // the other side.
    remoteTrack.insert(u"remoteSource"_s, true);
    // The flag picks the direction before loudness counts: in "my own" the inbound 0.9 is louder,
    // yet 0.6 is expected. A level that can't be read, or one of another kind, is passed over and
    // not taken as zero, so with nothing left the result is empty.
    const QList<Case> cases{
        {"none", {}, true, std::nullopt},
        {"above one", {report(u"inbound-rtp"_s, 1.7)}, true, 1.0},
        {"a text", {report(u"inbound-rtp"_s, u"0.5"_s)}, true, 0.5},
        {"unreadable skipped", {report(u"inbound-rtp"_s, u"loud"_s), report(u"inbound-rtp"_s, 0.2)}, true, 0.2},
        {"by media type", {report(u"inbound-rtp"_s, 0.4, u"mediaType"_s)}, true, 0.4},
        {"a remote track", {remoteTrack}, true, 0.3},
        {"my own", {report(u"media-source"_s, 0.6), report(u"inbound-rtp"_s, 0.9)}, false, 0.6},
        {"another kind", {QJsonObject{{u"type"_s, u"inbound-rtp"_s}, {u"kind"_s, u"video"_s}, {u"audioLevel"_s, 0.8}}}, true,
         std::nullopt},
    };
    for (const Case& entry : cases) {
        // The case's text is added to a failure, since the rows share this one check.
        EXPECT_EQ(audioLevelOf(entry.reports, entry.remote), entry.level) << entry.what;
    }
}

} // namespace
} // namespace ravolin::test
