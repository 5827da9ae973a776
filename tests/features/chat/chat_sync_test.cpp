#include "features/chat/chat_repository_fixture.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;
using testbackend::Fault;

class ChatSync : public ChatRepositoryFixture {
protected:
    testbackend::ChatSocketHub& hub() { return backend.chatSockets(); }
    QString messagesPath(qint64 roomId) { return QStringLiteral("/v1/chats/%1/messages").arg(roomId); }
    // The queries of the room's message and deletion pages, in order.
    QList<QUrlQuery> pageQueries(qint64 roomId) {
        QList<QUrlQuery> queries;
        for (const auto& request : backend.received(messagesPath(roomId))) {
            queries << QUrlQuery(request.query);
        }
        return queries;
    }
    QStringList pageQueryTexts(qint64 roomId) {
        QStringList texts;
        for (const QUrlQuery& query : pageQueries(roomId)) {
            texts << query.toString(QUrl::FullyDecoded);
        }
        return texts;
    }
    // The same, sorted: a room's later pages are asked for together and arrive in no set order.
    QStringList sortedPageQueryTexts(qint64 roomId) {
        QStringList texts = pageQueryTexts(roomId);
        texts.sort();
        return texts;
    }
    void post(qint64 roomId, int count) {
        for (int i = 0; i < count; ++i) {
            hub().postMessage(roomId, peer.id, QStringLiteral("m"));
        }
    }
    // Pauses, lets the server change, and resumes: the next connection syncs again.
    void whilePaused(const std::function<void()>& change) {
        repository->pause();
        ASSERT_TRUE(waitFor([&] {
            return repository->connectionState() == ChatConnectionState::offline && hub().readySockets() == 0;
        }));
        change();
        backend.clearReceived();
        connectAndSync();
    }
};

TEST_F(ChatSync, CatchUpPagesAfterTheNewestStoredMessageUntilTheServersLastSeq) {
    post(directRoom, 10);
    connectAndSync();
    ASSERT_EQ(storedSeqs(directRoom).size(), 10);
    whilePaused([&] { post(directRoom, 440); });
    EXPECT_EQ(sortedPageQueryTexts(directRoom),
              (QStringList{QStringLiteral("afterSeq=10&limit=200"), QStringLiteral("afterSeq=210&limit=200"),
                           QStringLiteral("afterSeq=410&limit=200")}));
    EXPECT_EQ(storedSeqs(directRoom), serverSeqs(directRoom));

    // Up to date: the room list is the only request.
    whilePaused([] {});
    EXPECT_TRUE(pageQueries(directRoom).isEmpty());
    EXPECT_EQ(backend.received(QStringLiteral("/v1/chats")).size(), 1);
}

// A room's later pages are asked for ahead, on the guess that each page before them comes
// full. A page that ends short of where the next was asked from drops the guesses: their
// answers are never stored, and the pages are asked again from where the short one ended.
TEST_F(ChatSync, PagesAskedAheadOnAWrongGuessAreAskedAgainFromWhereTheShortPageEnded) {
    post(directRoom, 10);
    connectAndSync();
    repository->pause();
    ASSERT_TRUE(waitFor([&] {
        return repository->connectionState() == ChatConnectionState::offline && hub().readySockets() == 0;
    }));
    post(directRoom, 440);
    // Every page asked for at first answers 11..100: the first is short, and the guesses
    // after it (a second answer of the same messages, moving nothing) must not count.
    QJsonArray shortPage;
    const auto messages = backend.chatRooms().allMessages(directRoom);
    for (int i = 10; i < 100; ++i) {
        shortPage.append(messages[i].toJson());
    }
    Fault answer = Fault::answering(messagesPath(directRoom), 200,
                                    QJsonDocument(QJsonObject{{QStringLiteral("messages"), shortPage}}), 3);
    answer.delay = 1s;
    backend.failNext(answer);
    backend.clearReceived();
    repository->resume();
    // The three requests are in before any is answered.
    ASSERT_TRUE(waitFor([&] { return backend.received(messagesPath(directRoom)).size() == 3; }));
    time->advance(1s);
    ASSERT_TRUE(waitFor([&] { return repository->isOnline() && pageQueries(directRoom).size() == 5; }));
    settleQueue();
    EXPECT_EQ(sortedPageQueryTexts(directRoom),
              (QStringList{QStringLiteral("afterSeq=10&limit=200"), QStringLiteral("afterSeq=100&limit=200"),
                           QStringLiteral("afterSeq=210&limit=200"), QStringLiteral("afterSeq=300&limit=200"),
                           QStringLiteral("afterSeq=410&limit=200")}));
    EXPECT_EQ(storedSeqs(directRoom), serverSeqs(directRoom));
    EXPECT_EQ(runTask(store->contiguousSeq(directRoom)), 450);
}

TEST_F(ChatSync, RoomsCaughtUpOneAfterAnotherAreEachAskedFromTheirOwnNewestMessageOnce) {
    const qint64 quiet = backend.chatRooms().createGroup(QStringLiteral("Quiet"), peer.id, {me.id});
    const qint64 gone = backend.chatRooms().createGroup(QStringLiteral("Gone"), peer.id, {me.id});
    const qint64 busy = backend.chatRooms().createGroup(QStringLiteral("Busy"), peer.id, {me.id});
    post(directRoom, 10);
    post(quiet, 3);
    post(gone, 1);
    post(busy, 2);
    connectAndSync();
    runTask(repository->leaveGroup(gone, CancelToken()));
    runTask(repository->removeLeftGroup(gone));
    // The hidden room lies between rooms that are behind, in the server's list too.
    whilePaused([&] {
        post(busy, 5);
        post(gone, 1);
        post(directRoom, 250);
    });
    EXPECT_EQ(sortedPageQueryTexts(directRoom),
              (QStringList{QStringLiteral("afterSeq=10&limit=200"), QStringLiteral("afterSeq=210&limit=200")}));
    EXPECT_EQ(pageQueryTexts(busy), QStringList{QStringLiteral("afterSeq=2&limit=200")});
    EXPECT_TRUE(pageQueries(quiet).isEmpty()) << "up to date";
    EXPECT_TRUE(pageQueries(gone).isEmpty()) << "hidden";
    for (const qint64 room : {directRoom, quiet, busy}) {
        EXPECT_EQ(storedSeqs(room), serverSeqs(room)) << room;
    }
    EXPECT_TRUE(storedSeqs(gone).isEmpty());
}

// Pages that arrive while the store is busy are stored together; a page request that
// fails must not take the pages received before it along, nor keep them from the next sync.
TEST_F(ChatSync, PagesReceivedBeforeAFailedPageAreStoredAndTheNextSyncGoesOnFromThem) {
    const qint64 failing = directRoom;
    const qint64 quick = backend.chatRooms().createGroup(QStringLiteral("Quick"), peer.id, {me.id});
    const qint64 slow = backend.chatRooms().createGroup(QStringLiteral("Slow"), peer.id, {me.id});
    for (const qint64 room : {failing, quick, slow}) {
        post(room, 1);
    }
    connectAndSync();
    repository->pause();
    ASSERT_TRUE(waitFor([&] {
        return repository->connectionState() == ChatConnectionState::offline && hub().readySockets() == 0;
    }));
    // The server lists the most recent room first (of equal times, the newest room): slow,
    // quick, failing. The first room's page is held until the others' answers (the failure
    // among them) have gone out, so they are in by the time it is stored.
    for (const qint64 room : {failing, quick, slow}) {
        post(room, 3);
    }
    backend.failNext(Fault::delayed(messagesPath(slow), 1s));
    backend.failNext(Fault::failing(messagesPath(failing), 500, QStringLiteral("INTERNAL")));
    const qsizetype closes = hub().closeCodes().size();
    backend.clearReceived();
    repository->resume();
    // The slow page's delay runs on the fake clock from the moment its request arrives:
    // the clock moves only once all three are in.
    ASSERT_TRUE(waitFor([&] {
        return backend.received(messagesPath(slow)).size() == 1 && backend.received(messagesPath(quick)).size() == 1 &&
               backend.received(messagesPath(failing)).size() == 1;
    }));
    time->advance(1s);
    ASSERT_TRUE(waitFor([&] {
        return hub().closeCodes().size() > closes && repository->connectionState() == ChatConnectionState::offline;
    }));
    EXPECT_EQ(storedSeqs(slow), serverSeqs(slow));
    EXPECT_EQ(storedSeqs(quick), serverSeqs(quick));
    EXPECT_EQ(storedSeqs(failing), QList<qint64>{1});

    // The next session asks only the failing room, from the end of its run.
    backend.clearReceived();
    repository->wake();
    ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));
    settleQueue();
    EXPECT_EQ(pageQueryTexts(failing), QStringList{QStringLiteral("afterSeq=1&limit=200")});
    EXPECT_TRUE(pageQueries(slow).isEmpty());
    EXPECT_TRUE(pageQueries(quick).isEmpty());
    EXPECT_EQ(storedSeqs(failing), serverSeqs(failing));
}

TEST_F(ChatSync, ARoomSeenForTheFirstTimeGetsItsNewestFiftyAndOlderPagesOnDemand) {
    const auto other = backend.addUser(testbackend::NewUser{QStringLiteral("cy@example.test"), {}, QStringLiteral("Cy")});
    const qint64 busy = backend.chatRooms().createGroup(QStringLiteral("Busy"), peer.id, {me.id});
    const qint64 quiet = backend.chatRooms().createGroup(QStringLiteral("Quiet"), other.id, {me.id});
    for (int i = 0; i < 120; ++i) {
        hub().postMessage(busy, peer.id, QStringLiteral("b"));
    }
    connectAndSync();
    EXPECT_EQ(pageQueryTexts(busy), QStringList{QStringLiteral("beforeSeq=121&limit=50")});
    EXPECT_EQ(storedSeqs(busy).first(), 71);
    EXPECT_TRUE(pageQueries(quiet).isEmpty()) << "last seq 0: nothing to fetch";

    backend.clearReceived();
    const qint64 revision = repository->roomRevision(busy);
    EXPECT_TRUE(runTask(repository->loadOlder(busy)));
    EXPECT_EQ(pageQueryTexts(busy), QStringList{QStringLiteral("beforeSeq=71&limit=50")});
    EXPECT_EQ(storedSeqs(busy).first(), 21);
    EXPECT_GT(repository->roomRevision(busy), revision);
    EXPECT_TRUE(runTask(repository->loadOlder(busy)));
    EXPECT_EQ(storedSeqs(busy).first(), 1);
    // The oldest message is stored: no request any more.
    backend.clearReceived();
    EXPECT_FALSE(runTask(repository->loadOlder(busy)));
    EXPECT_FALSE(runTask(repository->loadOlder(quiet)));
    EXPECT_TRUE(pageQueries(busy).isEmpty());
}

TEST_F(ChatSync, DeletionsArePagedFromTheLastDeletionOfAFullPageAndTheMarkIsStored) {
    post(directRoom, 450);
    connectAndSync();
    QList<QString> deletedAt;
    whilePaused([&] {
        // The newest 401, the 50 stored among them.
        const auto messages = backend.chatRooms().allMessages(directRoom);
        for (int i = 0; i < 401; ++i) {
            deletedAt << backend.chatRooms().deleteMessage(directRoom, messages[449 - i].id)->deletedAt;
        }
    });
    const QList<QUrlQuery> queries = pageQueries(directRoom);
    ASSERT_EQ(queries.size(), 3);
    const QStringList since = {queries[0].queryItemValue(QStringLiteral("deletedSince"), QUrl::FullyDecoded),
                               queries[1].queryItemValue(QStringLiteral("deletedSince"), QUrl::FullyDecoded),
                               queries[2].queryItemValue(QStringLiteral("deletedSince"), QUrl::FullyDecoded)};
    EXPECT_EQ(since, (QStringList{QStringLiteral("1970-01-01T00:00:00Z"), deletedAt[199], deletedAt[398]}));
    EXPECT_EQ(queries[0].queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
    const QList<ChatMessage> stored = runTask(store->loadMessages(directRoom, 1000));
    ASSERT_EQ(stored.size(), 50);
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](const ChatMessage& m) { return m.deleted; }));
    EXPECT_EQ(storedRoom(directRoom)->lastDeletedAt, deletedAt.last());
    EXPECT_TRUE(storedRoom(directRoom)->lastMessage->deleted);

    // The stored mark: the next deletion is fetched from it.
    whilePaused([&] { backend.chatRooms().deleteMessage(directRoom, backend.chatRooms().allMessages(directRoom)[20].id); });
    ASSERT_EQ(pageQueries(directRoom).size(), 1);
    EXPECT_EQ(pageQueries(directRoom)[0].queryItemValue(QStringLiteral("deletedSince"), QUrl::FullyDecoded), deletedAt.last());
}

TEST_F(ChatSync, PagesThatDoNotMoveTheirCursorEndTheSyncInsteadOfRepeatingForever) {
    post(directRoom, 10);
    connectAndSync();
    const QJsonObject old = backend.chatRooms().allMessages(directRoom)[4].toJson();
    whilePaused([&] {
        post(directRoom, 5);
        // Every message page answers the fifth message again; it moves nothing.
        backend.failNext(Fault::answering(messagesPath(directRoom), 200,
                                          QJsonDocument(QJsonObject{{QStringLiteral("messages"), QJsonArray{old}}}), 1000));
    });
    EXPECT_EQ(pageQueries(directRoom).size(), 1);
    EXPECT_TRUE(repository->isOnline());
    backend.clearFaults();
    whilePaused([] {});
    ASSERT_EQ(storedSeqs(directRoom), serverSeqs(directRoom));

    // The same for deletions: a full page that ends where it began (of messages this device
    // never had).
    QJsonArray stuck;
    for (int i = 0; i < 200; ++i) {
        stuck.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("msg-%1-%2").arg(directRoom).arg(i + 100)},
                                 {QStringLiteral("deletedAt"), QStringLiteral("1970-01-01T00:00:00Z")}});
    }
    std::optional<QString> serverMark;
    whilePaused([&] {
        serverMark = backend.chatRooms().deleteMessage(directRoom, backend.chatRooms().allMessages(directRoom)[0].id)->deletedAt;
        backend.failNext(Fault::answering(messagesPath(directRoom), 200,
                                          QJsonDocument(QJsonObject{{QStringLiteral("messages"), stuck}}), 1000));
    });
    EXPECT_EQ(pageQueries(directRoom).size(), 1);
    EXPECT_TRUE(repository->isOnline());
    // The walk stopped short of the deletion, so the server's mark must not pass for done.
    EXPECT_EQ(storedRoom(directRoom)->lastDeletedAt, std::nullopt);
    EXPECT_FALSE(runTask(store->loadMessages(directRoom, 100)).first().deleted);

    // The next sync walks again from the old mark and gets the deletion behind the stuck page.
    backend.clearFaults();
    whilePaused([] {});
    const QList<QUrlQuery> again = pageQueries(directRoom);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].queryItemValue(QStringLiteral("deletedSince"), QUrl::FullyDecoded), QStringLiteral("1970-01-01T00:00:00Z"));
    EXPECT_TRUE(runTask(store->loadMessages(directRoom, 100)).first().deleted);
    EXPECT_EQ(storedRoom(directRoom)->lastDeletedAt, serverMark);
}

TEST_F(ChatSync, AGroupILeftAndRemovedIsStoredButNeverCaughtUpAgain) {
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("Gone"), peer.id, {me.id});
    hub().postMessage(group, peer.id, QStringLiteral("before"));
    connectAndSync();
    ASSERT_EQ(storedSeqs(group).size(), 1);
    // Still a member: removing does nothing.
    runTask(repository->removeLeftGroup(group));
    ASSERT_EQ(storedSeqs(group).size(), 1);
    runTask(repository->leaveGroup(group, CancelToken()));
    EXPECT_FALSE(storedRoom(group)->myRole.has_value());
    runTask(repository->removeLeftGroup(group));
    EXPECT_TRUE(storedSeqs(group).isEmpty());
    EXPECT_FALSE(std::any_of(repository->rooms().begin(), repository->rooms().end(), [&](const ChatRoom& r) { return r.id == group; }));

    whilePaused([&] { hub().postMessage(group, peer.id, QStringLiteral("after I left")); });
    EXPECT_TRUE(pageQueries(group).isEmpty());
    EXPECT_TRUE(storedSeqs(group).isEmpty());
    // 1 "before", 2 the line of my leaving, 3 "after I left".
    EXPECT_EQ(storedRoom(group)->lastSeq, 3);
    EXPECT_TRUE(runTask(store->isRoomHidden(group)));
}

TEST_F(ChatSync, AReadPointerRaisedWhileOfflineReachesTheServerDuringTheSync) {
    post(directRoom, 60);
    backend.chatRooms().raiseRead(directRoom, me.id, 55);
    connectAndSync();
    ASSERT_EQ(storedRoom(directRoom)->myLastReadSeq, 55);
    const auto unread = [&] {
        return backend.chatRooms().roomJson(directRoom, me.id, [](qint64) { return false; }).value(QStringLiteral("unread")).toInteger();
    };
    whilePaused([&] { runTask(store->raiseMyRead(directRoom, 57)); });
    ASSERT_TRUE(waitFor([&] { return unread() == 3; }));
}

} // namespace
} // namespace ravolin::test
