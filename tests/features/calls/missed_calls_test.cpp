// The missed-call list: which rooms' last messages tell of a call I missed, and the list
// itself over a real chat repository and the test backend, across a sign-out.
#include "features/chat/chat_repository_fixture.h"

#include "calls/call_endings.h"
#include "core/state/provider_container.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/calls_api.h"
#include "features/calls/missed_calls.h"
#include "features/chat/data/chat_repository_provider.h"

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Builds a room whose last message is the system event of a call, placed by actor and ended for
// reason.
ChatRoom roomWithCall(qint64 id, qint64 actor, const QString& callId, const QString& reason, bool group = false) {
    ChatRoom room;
    room.id = id;
    LastMessagePreview last;
    last.kind = MessageKind::system;
    SystemEvent event;
    event.type = u"call"_s;
    event.actor = actor;
    event.call = CallEventSummary{callId, u"VOICE"_s, reason, 0, group, 1};
    last.system = event;
    room.lastMessage = last;
    return room;
}

TEST(MissedCallIds, OnlyCallsOthersPlacedToMeThatNobodyAnswered) {
    constexpr qint64 kMe = 1;
    ChatRoom plain;
    plain.id = 9;
    const QList<ChatRoom> rooms{
        roomWithCall(1, 2, u"rang-out"_s, u"MISSED"_s),   roomWithCall(2, 2, u"cancelled"_s, u"CANCELLED"_s),
        roomWithCall(3, 2, u"busy"_s, u"BUSY"_s),         roomWithCall(4, 2, u"declined"_s, u"DECLINED"_s),
        roomWithCall(5, 2, u"talked"_s, u"HANGUP"_s),     roomWithCall(6, kMe, u"mine"_s, u"MISSED"_s),
        roomWithCall(7, 2, u"group"_s, u"MISSED"_s, true), plain,
    };
    EXPECT_EQ(missedCallIds(rooms, kMe), (QSet<QString>{u"rang-out"_s, u"cancelled"_s, u"busy"_s}));
}

// A session the test sets.
class ScriptedSession final : public SessionController {
public:
    // Starts signed out; show() moves it on through setState.
    SessionState build() override { return SignedOut{}; }
};

// The session is scripted, while the repository, the API client and the backend's answers are the
// chat fixture's. Changing the session through show() rebuilds the providers that depend on it.
class MissedCallsTest : public ChatRepositoryFixture {
protected:
    MissedCallsTest() {
        // The rings last a minute of fake time: the socket's pings stay on real time.
        socketOnRealTime = true;
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sessionControllerProvider.overrideWith([] { return std::make_unique<ScriptedSession>(); }),
            chatRepositoryProvider.overrideWith([this](Ref& ref) {
                // The session's value is not used. Watching it makes this provider rebuild on each
                // sign-in or sign-out and pick up the repository set by show().
                ref.watch(sessionControllerProvider);
                return shownRepository;
            }),
            callsApiProvider.overrideWith([this](Ref& ref) {
                ref.watch(sessionControllerProvider);
                // Falls back to the fixture's own client when show() was given none, as after a
                // sign-out.
                return std::make_shared<CallsApi>(shownApi ? shownApi : client);
            }),
        });
        // Keeps the list listened to for the whole test, not just while missed() reads it.
        subscription = container->listen(missedCallsProvider, [](const auto&, const auto&) {});
    }

    // Signs userId in with its repository and client, or signs out (none).
    void show(std::optional<qint64> userId, std::shared_ptr<ChatRepository> userRepository = {},
              std::shared_ptr<ApiClient> api = {}) {
        // Both are set before the session changes, because the providers read them when that
        // change rebuilds them.
        shownRepository = std::move(userRepository);
        shownApi = std::move(api);
        SessionState state = SignedOut{};
        if (userId) {
            SignedIn signedIn;
            signedIn.account.id = *userId;
            state = signedIn;
        }
        container->read(sessionControllerProvider.notifier()).setState(state);
        time->settle();
    }

    // The list once it has settled.
    std::optional<QStringList> missed() {
        // None means the list was still loading when the wait gave up, which a test can tell from
        // an empty list.
        if (!waitFor([&] { return !container->read(missedCallsProvider).isLoading(); })) {
            return std::nullopt;
        }
        QStringList ids;
        for (const DirectCallLogEntry& entry : container->read(missedCallsProvider).value()) {
            ids << entry.call.id;
        }
        return ids;
    }

    // Counts the GET requests alone, so placing a call on the same API is not taken for a read of
    // the list.
    int historyReads() {
        int reads = 0;
        for (const auto& request : backend.received(u"/v1/calls"_s)) {
            reads += request.method == "GET"_L1;
        }
        return reads;
    }

    // A call from caller to callee in their direct room that rings out; its id.
    QString ringOut(const std::shared_ptr<ApiClient>& caller) {
        // The call is placed through the caller's client, and fake time then moves on by the full
        // ring timeout with nobody answering, so the backend ends it as missed.
        const QString id = runTask(CallsApi(caller).startCall(directRoom, CallKind::voice)).call.id;
        time->advance(testbackend::CallEndings::kRingTimeout);
        return id;
    }

    // Waits until my repository has the room's last message about call.
    bool seenInRoom(qint64 roomId, const QString& callId) {
        // Matches the call id as well as the room, since the room may still show the message of an
        // earlier call.
        return waitFor([&] {
            for (const ChatRoom& room : repository->rooms()) {
                if (room.id == roomId && room.lastMessage && room.lastMessage->system && room.lastMessage->system->call &&
                    room.lastMessage->system->call->id == callId) {
                    return true;
                }
            }
            return false;
        });
    }

    std::shared_ptr<ChatRepository> shownRepository;
    std::shared_ptr<ApiClient> shownApi;
    std::unique_ptr<ProviderContainer> container;
    // Declared after the container, so it is released before the container goes.
    Subscription subscription;
};

// The list is read once at sign-in and once more for the peer's missed call. My own call and the
// group call then change the rooms' last messages without a third read.
TEST_F(MissedCallsTest, ANewMissedCallReloadsTheListMineAndGroupCallsDoNot) {
    connectAndSync();
    show(me.id, repository, client);
    EXPECT_EQ(missed(), QStringList());
    const int firstReads = historyReads();
    EXPECT_EQ(firstReads, 1);

    const auto peerClient = signedInClient(peer.id, std::make_shared<MemorySecureStore>());
    const QString theirs = ringOut(peerClient);
    // The list reloads because of the room's message, so the test waits for that message first;
    // reading sooner could give the old, empty list.
    ASSERT_TRUE(seenInRoom(directRoom, theirs));
    EXPECT_EQ(missed(), QStringList{theirs});
    EXPECT_EQ(historyReads(), firstReads + 1);

    const QString mine = ringOut(client);
    ASSERT_TRUE(seenInRoom(directRoom, mine));
    const qint64 group = backend.chatRooms().createGroup(u"Hikers"_s, peer.id, {me.id});
    const QJsonObject groupCall{{u"id"_s, u"g1"_s}, {u"roomId"_s, group}, {u"startedBy"_s, peer.id}, {u"kind"_s, u"VOICE"_s},
                                {u"state"_s, u"ENDED"_s}, {u"endReason"_s, u"MISSED"_s}, {u"createdAt"_s, time->now().toString(Qt::ISODate)}};
    // The end is handed straight to the backend, with no group call run before it. It has the
    // missed reason and was started by the peer, so being a group call is what keeps it out.
    backend.callEndings().groupCallEnded(groupCall, {peer.id, me.id}, {peer.id});
    ASSERT_TRUE(seenInRoom(group, u"g1"_s));
    EXPECT_EQ(missed(), QStringList{theirs});
    EXPECT_EQ(historyReads(), firstReads + 1) << "neither my own call nor a group call reads the list again";
}

TEST_F(MissedCallsTest, WithoutARepositoryTheListIsEmptyAndNothingIsAsked) {
    // No repository is passed, so the list must settle as empty without a request.
    show(std::nullopt);
    EXPECT_EQ(missed(), QStringList());
    EXPECT_EQ(historyReads(), 0);
}

TEST_F(MissedCallsTest, AFailedReadGivesTheSameUsersLastListAndNeverAnotherUsers) {
    connectAndSync();
    const auto peerClient = signedInClient(peer.id, std::make_shared<MemorySecureStore>());
    const QString theirs = ringOut(peerClient);
    // Signing in after the call has rung out puts it in the very first read, the list that the
    // failed read must fall back on.
    show(me.id, repository, client);
    ASSERT_EQ(missed(), QStringList{theirs});

    // The fault answers the next read with a 503, and invalidating the provider forces that read.
    // The result is the earlier list instead of an error or an empty one.
    backend.failNext(testbackend::Fault::failing(u"/v1/calls"_s, 503, u"UNAVAILABLE"_s));
    container->invalidate(missedCallsProvider);
    EXPECT_EQ(missed(), QStringList{theirs}) << "the last list read for me";

    show(std::nullopt);
    EXPECT_EQ(missed(), QStringList());

    // The peer signs in on this device, and the first read fails.
    QDir(dir.path()).mkpath(u"peer_outbox"_s);
    const auto peerStore = runTask(ChatStore::open(holder, peer.id, dir.filePath(u"peer_outbox"_s)));
    const auto peerRepository = makeRepository(peer.id, peerClient, peerStore, dir.filePath(u"peer_outbox"_s));
    // Set before show(), which settles the time and can already start the read that has to fail.
    // With no earlier list of the peer's own, the fallback is empty.
    backend.failNext(testbackend::Fault::failing(u"/v1/calls"_s, 503, u"UNAVAILABLE"_s));
    show(peer.id, peerRepository, peerClient);
    EXPECT_EQ(missed(), QStringList()) << "never the list of the user before";
    // Signing out first makes the providers let go of the peer's repository. It is then disposed
    // before its store closes, since it works on that store.
    show(std::nullopt);
    runTask(peerRepository->dispose().wait());
    runTask(peerStore->close());
}

} // namespace
} // namespace ravolin::test
