// Blocking and unblocking over a real chat store: the repository of ChatRepositoryFixture
// (the test backend over HTTP and the chat socket, the user's SQLite file) is the one the
// blocks reach.
#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/people/blocks_controller.h"
#include "features/people/people_fixture.h"
#include "people/people_area.h"
#include "people_fixture.h"
#include "people_window.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// Begins with a synced direct room that holds one message from the peer. overrides() puts the
// fixture's repository, client and fake time into a container, so a block made through the
// controller or the question on screen reaches the store the tests read. A block is then compared
// in the stored room, the repository's list and the backend.
class BlocksOnChats : public ChatRepositoryFixture {
protected:
    BlocksOnChats() {
        // Added before connecting, so that the first sync already brings it. It is also the one
        // message the server holds at the end of the refusal test.
        backend.chatRooms().addMessage(directRoom, peer.id, u"Hi!"_s, u"peer-1"_s);
        connectAndSync();
    }

    // The session is captured by value, because the factory runs after this function has returned.
    std::vector<Override> overrides() {
        SignedIn session;
        session.account.id = me.id;
        return {
            // The post sync that a block reaches follows the session.
            sessionControllerProvider.overrideWith([session] { return std::make_unique<FixedSession>(session); }),
            apiClientProvider.overrideWithValue(client),
            chatRepositoryProvider.overrideWithValue(repository),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
            timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
        };
    }

    // My messages to the peer that the server never got: "Still there?" waits to go,
    // "Hello?" failed.
    void leaveUnsent() {
        // The repository has to be offline before anything is sent, or the messages would reach
        // the server.
        repository->pause();
        ASSERT_TRUE(waitFor([&] { return !repository->isOnline(); }));
        runTask(repository->sendMessage(directRoom, u"Hello?"_s, {}));
        runTask(repository->sendMessage(directRoom, u"Still there?"_s, {}));
        settleQueue();
        for (const ChatMessage& message : pending()) {
            // Nothing can be refused while offline, so the failed state is written to the store
            // directly.
            if (message.text == u"Hello?"_s) {
                runTask(store->markFailed(message.clientId));
            }
        }
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(unsentTexts(), (QStringList{u"failed Hello?"_s, u"pending Still there?"_s}));
    }

    // The room's messages not (yet) sent, as status and text.
    QStringList unsentTexts() {
        QStringList texts;
        for (const ChatMessage& message : runTask(store->loadMessages(directRoom, 100))) {
            // The peer's "Hi!" counts as sent and is skipped; a message without text would show
            // its status alone.
            if (message.status != MessageStatus::sent) {
                texts << (message.status == MessageStatus::failed ? u"failed "_s : u"pending "_s) + message.text.value_or(QString());
            }
        }
        return texts;
    }

    std::optional<BlockedBy> storedBlock() { return storedRoom(directRoom).value().blocked; }
    // An empty answer can mean an unblocked room or one missing from the list, so the tests read
    // it next to the stored room.
    std::optional<BlockedBy> listedBlock() {
        for (const ChatRoom& room : repository->rooms()) {
            if (room.id == directRoom) {
                return room.blocked;
            }
        }
        return std::nullopt;
    }

    // Answers block's outcome as setUserBlocked gives it, pressing "Block" on the question.
    bool blockThroughTheQuestion(PeopleWindow& window, QWidget* screen, std::optional<CancelToken> token = std::nullopt,
                                 const std::function<void()>& whileOnTheWire = {}) {
        // Empty while the question or the request is open, then the outcome, which keeps "not
        // finished" apart from false.
        std::optional<bool> done;
        // Detached, because the coroutine waits for the button that this same function presses
        // further down. It writes to done by reference, so the function waits for the outcome
        // before returning.
        detach(
            [](QWidget* screen, ProviderContainer& container, qint64 id, std::optional<CancelToken> token,
               std::optional<bool>& done) -> QCoro::Task<> {
                done = co_await setUserBlocked(screen, container, id, true, std::move(token));
            }(screen, window.container(), peer.id, token, done),
            u"test"_s);
        EXPECT_TRUE(waitFor([&] { return window.find(u"confirmBlock"_s) != nullptr; }));
        window.tap(u"confirmBlock"_s);
        // Called straight after the press; the callback itself has to wait until the request has
        // reached the backend.
        if (whileOnTheWire) {
            whileOnTheWire();
        }
        EXPECT_TRUE(waitFor([&] { return done.has_value(); }));
        return done.value_or(false);
    }
};

} // namespace

// Blocking drops the waiting "Still there?" and keeps the failed "Hello?". Unblocking clears the
// mark in the store and in the list but does not bring the dropped message back.
TEST_F(BlocksOnChats, ABlockMarksTheRoomAndDropsWhatWaitsToGoButNotWhatFailed) {
    leaveUnsent();
    ProviderContainer container(overrides());
    Subscription blockedList = container.listen(blockedUsersProvider, [](const auto&, const auto&) {});
    // Read once while empty, so that the entry found later must come from a reload the block
    // caused.
    EXPECT_TRUE(runTask(container.readFuture(blockedUsersProvider)).isEmpty());
    const std::shared_ptr<BlocksController> blocks = container.read(blocksControllerProvider);

    runTask(blocks->block(peer.id, std::nullopt));
    EXPECT_EQ(storedBlock(), BlockedBy::me);
    EXPECT_EQ(listedBlock(), BlockedBy::me);
    EXPECT_EQ(unsentTexts(), (QStringList{u"failed Hello?"_s}));
    // Both conditions are asked for, so that a value held during a reload is not taken for the new
    // list.
    ASSERT_TRUE(waitFor([&] { return container.read(blockedUsersProvider).hasValue() && !container.read(blockedUsersProvider).isLoading(); }));
    ASSERT_EQ(container.read(blockedUsersProvider).value().size(), 1);
    EXPECT_EQ(container.read(blockedUsersProvider).value()[0].id, peer.id);

    runTask(blocks->unblock(peer.id, std::nullopt));
    EXPECT_EQ(storedBlock(), std::nullopt);
    EXPECT_EQ(listedBlock(), std::nullopt);
    EXPECT_EQ(unsentTexts(), (QStringList{u"failed Hello?"_s}));
    ASSERT_TRUE(waitFor([&] { return container.read(blockedUsersProvider).hasValue() && !container.read(blockedUsersProvider).isLoading(); }));
    EXPECT_TRUE(container.read(blockedUsersProvider).value().isEmpty());
}

TEST_F(BlocksOnChats, TheServerKeepsBlockedPeopleApartInTheirChats) {
    ProviderContainer container(overrides());
    runTask(container.read(blocksControllerProvider)->block(peer.id, std::nullopt));
    // Each of the two sees who blocked whom.
    const auto offline = [](qint64) { return false; };
    EXPECT_EQ(backend.chatRooms().roomJson(directRoom, me.id, offline).value(u"blocked"_s), u"me"_s);
    EXPECT_EQ(backend.chatRooms().roomJson(directRoom, peer.id, offline).value(u"blocked"_s), u"them"_s);
    try {
        runTask(repository->openDirectChat(peer.id));
        // Without this line a room that opened would pass unnoticed, as the catch block would just
        // not run.
        ADD_FAILURE() << "a blocked person's room opened";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), u"BLOCKED"_s);
    }

    runTask(container.read(blocksControllerProvider)->unblock(peer.id, std::nullopt));
    EXPECT_TRUE(backend.chatRooms().roomJson(directRoom, me.id, offline).value(u"blocked"_s).isNull());
    // Unblocking leads back to the same room, not to a new one.
    EXPECT_EQ(runTask(repository->openDirectChat(peer.id)).id, directRoom);

    // The peer blocks me: my next message is refused, and my store learns who blocked whom.
    backend.people().block(peer.id, me.id);
    runTask(repository->sendMessage(directRoom, u"Are you there?"_s, {}));
    ASSERT_TRUE(waitFor([&] { return errors.contains(u"BLOCKED"_s); }));
    settleQueue();
    EXPECT_EQ(storedBlock(), BlockedBy::them);
    // The refused message is not kept as failed either: nothing unsent remains, and the server
    // still has only the peer's "Hi!".
    EXPECT_TRUE(unsentTexts().isEmpty());
    EXPECT_EQ(backend.chatRooms().allMessages(directRoom).size(), 1);
}

// The server's answer decides: the call returns true and the list reloads, although the local
// chats could not be changed. The failure goes to the log, and no snack is shown.
TEST_F(BlocksOnChats, AChatStoreThatFailsAfterTheServerTookTheBlockIsLoggedAndTheBlockStillCounts) {
    PeopleWindow window(overrides(), time);
    // Owned by its parent widget, so the test does not delete it.
    auto* screen = new QWidget(window.root());
    window.add(screen);
    Subscription blockedList = window.container().listen(blockedUsersProvider, [](const auto&, const auto&) {});
    runTask(window.container().readFuture(blockedUsersProvider));
    // Paused first, so that the repository is not at work on the store while it closes.
    repository->pause();
    // With the store closed the local step fails, while the backend can still be reached.
    runTask(store->close());

    LogCapture log;
    EXPECT_TRUE(blockThroughTheQuestion(window, screen));
    EXPECT_TRUE(backend.people().isBlocked(me.id, peer.id));
    EXPECT_TRUE(log.contains(u"blocks: chats not updated (DatabaseClosed)"_s)) << log.joined().toStdString();
    ASSERT_TRUE(waitFor([&] {
        const AsyncValue<QList<User>> blocked = window.container().read(blockedUsersProvider);
        return blocked.hasValue() && blocked.value().size() == 1;
    }));
    window.settle();
    EXPECT_TRUE(window.snacks().currentText().isEmpty());
}

// Cancelling the screen's token while the answer is held ends the call with false. After that the
// room stays unmarked, both unsent messages stay, the list is not read again and no snack appears.
TEST_F(BlocksOnChats, ABlockWhoseScreenClosedDuringTheRequestChangesNothingHere) {
    leaveUnsent();
    PeopleWindow window(overrides(), time);
    auto* screen = new QWidget(window.root());
    window.add(screen);
    Subscription blockedList = window.container().listen(blockedUsersProvider, [](const auto&, const auto&) {});
    // The list is loaded before the fault is set, since it reads the same path and would otherwise
    // take the delay meant for the block.
    runTask(window.container().readFuture(blockedUsersProvider));
    const qsizetype listReads = backend.received(u"/v1/blocks"_s).size();
    backend.failNext(testbackend::Fault::delayed(u"/v1/blocks"_s, std::chrono::seconds(5)));

    CancelToken screenToken;
    EXPECT_FALSE(blockThroughTheQuestion(window, screen, screenToken, [&] {
        // The token is cancelled only once the backend holds the request, so this is a
        // cancellation on the wire and not one before sending.
        ASSERT_TRUE(waitFor([&] { return backend.heldAnswers() == 1; }));
        screenToken.cancel(u"screen closed"_s);
    }));
    // Lets the held answer go out, so that a late reply would have its chance to change something
    // before the checks.
    time->advance(std::chrono::seconds(5));
    window.settle();
    EXPECT_EQ(storedBlock(), std::nullopt);
    EXPECT_EQ(unsentTexts(), (QStringList{u"failed Hello?"_s, u"pending Still there?"_s}));
    // The one additional request is the block itself; a reload of the list would make it two.
    EXPECT_EQ(backend.received(u"/v1/blocks"_s).size(), listReads + 1);
    EXPECT_TRUE(window.snacks().currentText().isEmpty());
}
