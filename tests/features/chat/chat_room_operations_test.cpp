/*
 * Runs the repository's room operations against the test backend and compares three views of a
 * result: the HTTP request that arrived, the value returned and the row in the SQLite store. The
 * usual path is to make or connect the repository, clear the recorded requests, run an operation
 * to its end, then read the request and the store. Clearing matters when a path was used before,
 * because the request helper expects exactly one request on it. Tests that need the backend's
 * rooms in the store connect and sync first; tests that need only HTTP answers work with a
 * repository that is not resumed. A second fixture covers attachment links, whose expiry is
 * measured on the fake clock that client and backend share.
 */
#include "features/chat/chat_repository_fixture.h"
#include "media/media_area.h"
#include "support/log_capture.h"

#include <QJsonDocument>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;
using testbackend::Fault;

class ChatRoomOperations : public ChatRepositoryFixture {
protected:
    // The base constructor has already started the backend and made me, peer and their direct
    // room. A third user who shares no room with me yet lets the tests add, remove and open a chat
    // with someone new.
    ChatRoomOperations() {
        cy = backend.addUser(testbackend::NewUser{QStringLiteral("cy@example.test"), {}, QStringLiteral("Cy")});
    }
    // The one request on path: its method and body.
    std::pair<QString, QJsonValue> request(const QString& path) {
        const auto received = backend.received(path);
        // EXPECT instead of ASSERT, because a gtest ASSERT cannot return from a function that
        // returns a value. The check for an empty list below then keeps last() from being called
        // on nothing.
        EXPECT_EQ(received.size(), 1) << path.toStdString();
        if (received.isEmpty()) {
            return {};
        }
        // A body that is no JSON object becomes Undefined, which differs from both null and an
        // empty object, so a case can state that no object was sent.
        const QJsonDocument body = QJsonDocument::fromJson(received.last().body);
        return {received.last().method, body.isObject() ? QJsonValue(body.object()) : QJsonValue(QJsonValue::Undefined)};
    }
    // The room id is filled in before tail is appended, so a percent sign in tail is not taken for
    // a placeholder.
    QString chatPath(qint64 roomId, const QString& tail = {}) { return QStringLiteral("/v1/chats/%1").arg(roomId) + tail; }

    testbackend::SeededUser cy;
    // Stands for the screen that starts the requests. Once cancelled it stays so for the rest of
    // the test; gtest builds a new fixture object, and so a new token, for the next one.
    CancelToken screen;
    // Members of this class are destroyed before the base destructor disposes the repository, so
    // the capture covers the test body but not that disposal.
    LogCapture log;
};

TEST_F(ChatRoomOperations, EachOperationSendsItsRequestAndStoresTheRoomItAnswers) {
    // The repository is not resumed, so the rows checked below come from the operations' own
    // answers and not from a sync or a socket frame.
    make();
    const ChatRoom group = runTask(repository->createGroup(QStringLiteral("Trip"), {peer.id}, std::nullopt, screen));
    // The comparison covers the whole body, so an extra key would fail it too. The creator is not
    // listed among memberIds.
    EXPECT_EQ(request(QStringLiteral("/v1/chats/groups")),
              (std::pair<QString, QJsonValue>(QStringLiteral("POST"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Trip")},
                                                                                  {QStringLiteral("memberIds"), QJsonArray{peer.id}}})))
        << "no avatarId key without a photo";
    EXPECT_EQ(storedRoom(group.id)->name, QStringLiteral("Trip"));
    EXPECT_EQ(group, *storedRoom(group.id));

    // The operation is kept as a function so that the loop can clear the recorded requests just
    // before running it, while its path and body are worked out in advance.
    struct Case {
        const char* name;
        std::function<ChatRoom()> operation;
        QString path;
        QString method;
        QJsonValue body;
    };
    // The order counts: cy is added before being removed and peer becomes admin before losing the
    // role, and the checks after the loop read the state all six leave behind. Removing the photo
    // sends an explicit null, whereas creating a group without one leaves the key out.
    const QList<Case> cases = {
        {"rename", [&] { return runTask(repository->renameGroup(group.id, QStringLiteral("Trip 2"), screen)); }, chatPath(group.id),
         QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Trip 2")}}},
        {"remove the photo", [&] { return runTask(repository->setGroupAvatar(group.id, std::nullopt, screen)); }, chatPath(group.id),
         QStringLiteral("PATCH"), QJsonObject{{QStringLiteral("avatarId"), QJsonValue(QJsonValue::Null)}}},
        {"add members", [&] { return runTask(repository->addMembers(group.id, {cy.id}, screen)); }, chatPath(group.id, QStringLiteral("/members")),
         QStringLiteral("POST"), QJsonObject{{QStringLiteral("userIds"), QJsonArray{cy.id}}}},
        {"grant admin", [&] { return runTask(repository->setAdmin(group.id, peer.id, true, screen)); },
         chatPath(group.id, QStringLiteral("/admins/%1").arg(peer.id)), QStringLiteral("PUT"), QJsonValue(QJsonValue::Undefined)},
        {"revoke admin", [&] { return runTask(repository->setAdmin(group.id, peer.id, false, screen)); },
         chatPath(group.id, QStringLiteral("/admins/%1").arg(peer.id)), QStringLiteral("DELETE"), QJsonValue(QJsonValue::Undefined)},
        {"remove a member", [&] { return runTask(repository->removeMember(group.id, cy.id, screen)); },
         chatPath(group.id, QStringLiteral("/members/%1").arg(cy.id)), QStringLiteral("DELETE"), QJsonValue(QJsonValue::Undefined)},
    };
    for (const Case& c : cases) {
        // Renaming and removing the photo use the same path, as do granting and revoking admin.
        // Without clearing, the second of each pair would find two requests.
        backend.clearReceived();
        const ChatRoom room = c.operation();
        EXPECT_EQ(request(c.path), (std::pair<QString, QJsonValue>(c.method, c.body))) << c.name;
        // Read right after the operation ends, so the room must be in the store by then and not at
        // some later step.
        EXPECT_EQ(room, *storedRoom(group.id)) << c.name;
    }
    const ChatRoom stored = *storedRoom(group.id);
    EXPECT_EQ(stored.name, QStringLiteral("Trip 2"));
    EXPECT_EQ(stored.memberByUserId(peer.id)->role, MemberRole::member);
    // A removed member stays in the room's member list, marked as left, so a lookup by user id
    // still finds the entry.
    EXPECT_TRUE(stored.memberByUserId(cy.id)->left);

    backend.clearReceived();
    const ChatRoom direct = runTask(repository->openDirectChat(cy.id));
    EXPECT_EQ(request(QStringLiteral("/v1/chats/direct")),
              (std::pair<QString, QJsonValue>(QStringLiteral("POST"), QJsonObject{{QStringLiteral("userId"), cy.id}})));
    EXPECT_EQ(direct.peer->id, cy.id);
    EXPECT_TRUE(storedRoom(direct.id));
}

TEST_F(ChatRoomOperations, AGroupPhotoIsSentAsItsMediaId) {
    make();
    // The last argument is the rule that uploads go to https addresses only. It is off here, as in
    // the fixture's default, so a plain http storage address is not refused.
    const auto uploader = std::make_shared<MediaUploader>(client, std::make_shared<MediaHttpClient>(time, time), false);
    // The bytes are filler and no real JPEG; the test needs only the media id that the upload
    // returns.
    const QString photo = runTask(uploader->uploadJpegBytes(QByteArray(2048, 'j'), 64, 64, screen));
    const ChatRoom group = runTask(repository->createGroup(QStringLiteral("Pics"), {peer.id}, photo, screen));
    EXPECT_EQ(request(QStringLiteral("/v1/chats/groups")).second.toObject().value(QStringLiteral("avatarId")).toString(), photo);
    EXPECT_EQ(group.avatar->id, photo);
}

TEST_F(ChatRoomOperations, MutingSendsItsPeriodAndUnmutingSendsNull) {
    connectAndSync();
    backend.clearReceived();
    runTask(repository->setMute(directRoom, QStringLiteral("8h"), screen));
    EXPECT_EQ(request(chatPath(directRoom, QStringLiteral("/mute"))),
              (std::pair<QString, QJsonValue>(QStringLiteral("PUT"), QJsonObject{{QStringLiteral("until"), QStringLiteral("8h")}})));
    // Fake time stands still between the request and this check, so the end is exactly 8 * 3600 =
    // 28,800 s from now. The room is muted at 28,799 s and no longer at 28,800 s: the end itself
    // is outside the period.
    EXPECT_TRUE(storedRoom(directRoom)->isMutedAt(time->now().addSecs(8 * 3600 - 1)));
    EXPECT_FALSE(storedRoom(directRoom)->isMutedAt(time->now().addSecs(8 * 3600)));
    backend.clearReceived();
    runTask(repository->setMute(directRoom, std::nullopt, screen));
    EXPECT_EQ(request(chatPath(directRoom, QStringLiteral("/mute"))),
              (std::pair<QString, QJsonValue>(QStringLiteral("PUT"), QJsonObject{{QStringLiteral("until"), QJsonValue(QJsonValue::Null)}})));
    // Unmuting removes the stored value; it does not leave an end time that has passed.
    EXPECT_FALSE(storedRoom(directRoom)->mutedUntil);
    EXPECT_FALSE(storedRoom(directRoom)->isMutedAt(time->now()));
}

TEST(ChatRoomMute, ForeverAndTimesMuteAndOtherTextsDoNot) {
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    // With now at 12:00:00, an end one second later mutes and an end at the same second does not.
    // A text that is neither "forever" nor a time counts as not muted instead of raising an error.
    const QList<std::pair<std::optional<QString>, bool>> table = {
        {std::nullopt, false},
        {QStringLiteral("forever"), true},
        {QStringLiteral("2026-03-01T12:00:01Z"), true},
        {QStringLiteral("2026-03-01T12:00:00Z"), false},
        {QStringLiteral("next tuesday"), false},
    };
    for (const auto& [until, muted] : table) {
        ChatRoom room;
        room.mutedUntil = until;
        EXPECT_EQ(room.isMutedAt(now), muted) << until.value_or(QStringLiteral("none")).toStdString();
    }
}

TEST_F(ChatRoomOperations, LeavingAGroupDeletesItsUnsentMessagesBeforeTheRoomIsStored) {
    // Created on the backend before the client connects, so that the first sync brings the group
    // into the store. Peer creates it, which leaves me a plain member.
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("Club"), peer.id, {me.id});
    connectAndSync();
    // While paused, sendMessage still stores its rows but nothing delivers them, so both messages
    // are still pending when the group is left. Leaving works over HTTP and does not need the
    // socket.
    repository->pause();
    runTask(repository->sendMessage(group, QStringLiteral("one"), {}));
    runTask(repository->sendMessage(group, QStringLiteral("two"), {}));
    ASSERT_EQ(pending().size(), 2);
    const ChatRoom left = runTask(repository->leaveGroup(group, screen));
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_FALSE(left.myRole);
    // The row of the group is kept after leaving; it is recognised as a left group, not deleted.
    EXPECT_TRUE(storedRoom(group)->isLeftGroup());
}

TEST_F(ChatRoomOperations, BlockingDeletesTheUnsentMessagesOfThePeersRoomsOnlyAndUnblockingKeepsMessages) {
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("Club"), peer.id, {me.id});
    connectAndSync();
    repository->pause();
    runTask(repository->sendMessage(directRoom, QStringLiteral("to bo"), {}));
    runTask(repository->sendMessage(group, QStringLiteral("to the club"), {}));
    // Peer is also in the group, so this tells a room with the blocked peer as its other side from
    // a room where the peer is one member among others. Only the direct room is marked and loses
    // its unsent message.
    runTask(repository->setPeerBlocked(peer.id, BlockedBy::me));
    EXPECT_EQ(storedRoom(directRoom)->blocked, BlockedBy::me);
    EXPECT_FALSE(storedRoom(group)->blocked);
    ASSERT_EQ(pending().size(), 1);
    EXPECT_EQ(pending()[0].roomId, group);
    // A message written during the block is still stored as pending. Unblocking must leave it
    // alone, so this one and the group's message make two.
    runTask(repository->sendMessage(directRoom, QStringLiteral("sorry"), {}));
    runTask(repository->setPeerBlocked(peer.id, std::nullopt));
    EXPECT_FALSE(storedRoom(directRoom)->blocked);
    EXPECT_EQ(pending().size(), 2);
}

TEST_F(ChatRoomOperations, DeletingAMessageForEveryoneTombstonesItHereAtOnce) {
    const auto mine = backend.chatSockets().postMessage(directRoom, me.id, QStringLiteral("oops"));
    connectAndSync();
    // Paused after the sync has stored the message, so the tombstone found below comes from the
    // operation itself and not from a frame the server sends about the deletion.
    repository->pause();
    runTask(repository->deleteMessage(directRoom, mine.id, screen));
    EXPECT_EQ(request(chatPath(directRoom, QStringLiteral("/messages/") + mine.id + QStringLiteral("/delete"))).first,
              QStringLiteral("POST"));
    const auto stored = runTask(store->loadMessages(directRoom, 10));
    // The row stays and only its flag changes; a deletion that dropped the row would give 0 here.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].deleted);
    EXPECT_TRUE(backend.chatRooms().allMessages(directRoom)[0].deleted);
}

TEST_F(ChatRoomOperations, ReadReceiptsListWhoReadTheMessage) {
    const auto mine = backend.chatSockets().postMessage(directRoom, me.id, QStringLiteral("seen?"));
    // The message is the first of the room and so has seq 1; reading up to 1 covers it. This must
    // come after the post. The read is stamped with the fake time, which does not move before the
    // comparison below.
    backend.chatRooms().raiseRead(directRoom, peer.id, 1);
    make();
    const QList<MessageRead> reads = runTask(repository->fetchMessageReads(directRoom, mine.id, screen));
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads[0].userId, peer.id);
    EXPECT_EQ(reads[0].readAt, Timestamp::fromDateTime(time->now()));
}

TEST_F(ChatRoomOperations, AFailedRequestReachesTheCallerAndChangesNothing) {
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("Theirs"), peer.id, {me.id});
    connectAndSync();
    // Caught by hand instead of with EXPECT_THROW, because the status and kind of the error are
    // checked too. If the call returns normally, ADD_FAILURE reports it.
    try {
        runTask(repository->renameGroup(group, QStringLiteral("Mine now"), screen));
        ADD_FAILURE() << "a member who is no admin cannot rename";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status(), 403);
    }
    // The new name must not reach the store before the server has agreed to it.
    EXPECT_EQ(storedRoom(group)->name, QStringLiteral("Theirs"));
    // Cancelled before the next call starts, so that call ends as cancelled. The token stays
    // cancelled, which is why the rename has to come first.
    screen.cancel(QStringLiteral("chat closed"));
    try {
        runTask(repository->setMute(group, QStringLiteral("forever"), screen));
        ADD_FAILURE() << "a closed screen's request ends";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::cancelled);
    }
    EXPECT_FALSE(storedRoom(group)->mutedUntil);
}

TEST_F(ChatRoomOperations, AnOperationTheServerAppliedIsDoneEvenWhenTheStoreFailsAfterIt) {
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("Mine"), me.id, {peer.id});
    const auto mine = backend.chatSockets().postMessage(group, me.id, QStringLiteral("gone soon"));
    make();
    // From here on local reads and writes fail with DatabaseClosed while HTTP still works. The
    // fixture's destructor checks whether the store is open, so closing it here does not close it
    // twice.
    runTask(store->close());
    const ChatRoom renamed = runTask(repository->renameGroup(group, QStringLiteral("Renamed"), screen));
    EXPECT_EQ(renamed.name, QStringLiteral("Renamed")) << "the API's room";
    EXPECT_NO_THROW(runTask(repository->setMute(group, QStringLiteral("1w"), screen)));
    EXPECT_NO_THROW(runTask(repository->deleteMessage(group, mine.id, screen)));
    EXPECT_NO_THROW(runTask(repository->leaveGroup(group, screen)));
    // One line each from the rename and the leave. Muting and deleting log texts of their own, and
    // leaving also logs that the pending messages could not be deleted.
    EXPECT_EQ(log.lines().filter(QStringLiteral("chat room not stored (DatabaseClosed)")).size(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("chat mute not stored (DatabaseClosed)")));
    EXPECT_TRUE(log.contains(QStringLiteral("chat message not deleted here (DatabaseClosed)")));
    EXPECT_TRUE(log.contains(QStringLiteral("chat pending messages not deleted (DatabaseClosed)")));
}

// The tests start from a message that went through a real upload and send, so its links come from
// the backend with the lifetime the test chose. The records are cleared at the end of that setup,
// so linkRequests counts only what the refreshes ask for.
class ChatMediaLinks : public ChatRepositoryFixture {
protected:
    // A sent message of mine with two photos, links lasting linkLifetime.
    ChatMessage sentPhotos(std::chrono::seconds linkLifetime) {
        // Set before sending, so that the stored message carries links of this lifetime. It is put
        // back to one hour afterwards, which makes a renewed link easy to tell from a stale one.
        backend.media().setLinkLifetime(linkLifetime);
        connectAndSync();
        runTask(repository->sendMessage(directRoom, {}, {preparedPhoto(QStringLiteral("a"), 100), preparedPhoto(QStringLiteral("b"), 100)}));
        EXPECT_TRUE(waitFor([&] { return pending().isEmpty() && backend.chatRooms().allMessages(directRoom).size() == 1; }));
        settleQueue();
        backend.media().setLinkLifetime(std::chrono::hours(1));
        backend.clearReceived();
        return runTask(store->loadMessages(directRoom, 10)).value(0);
    }
    qsizetype linkRequests() { return backend.received(QStringLiteral("/v1/chats/%1/media-urls").arg(directRoom)).size(); }
    LogCapture log;
};

TEST_F(ChatMediaLinks, LinksExpiringWithinAMinuteAreRenewedAndStored) {
    const ChatMessage stale = sentPhotos(59s);
    ASSERT_EQ(stale.media.size(), 2);
    const ChatMessage fresh = runTask(repository->ensureFreshMediaLinks(stale));
    // Both attachments expire together and are renewed by one request that lists their ids in
    // message order.
    EXPECT_EQ(linkRequests(), 1);
    EXPECT_EQ(backend.received(QStringLiteral("/v1/chats/%1/media-urls").arg(directRoom))[0].json(),
              (QJsonObject{{QStringLiteral("ids"), QJsonArray{stale.media[0].id, stale.media[1].id}}}));
    EXPECT_EQ(fresh.media[0].expiresAt, Timestamp::fromDateTime(time->now().addSecs(3600)));
    // The renewed links are in the store by the time the task ends, so a later load starts from
    // them.
    EXPECT_EQ(runTask(store->loadMessages(directRoom, 10))[0].media, fresh.media);

    // 61 s left: nothing to do; nor for a message without attachments.
    ChatMessage later = fresh;
    later.media[0].expiresAt = Timestamp::fromDateTime(time->now().addSecs(61));
    later.media[1].expiresAt = later.media[0].expiresAt;
    EXPECT_EQ(runTask(repository->ensureFreshMediaLinks(later)), later);
    EXPECT_EQ(runTask(repository->ensureFreshMediaLinks(later.withMedia({}))), later.withMedia({}));
    EXPECT_EQ(linkRequests(), 1);
}

TEST_F(ChatMediaLinks, ThrottledRefreshesAskAtMostOncePer300SecondsEvenWhenTheyFail) {
    // The links are good for an hour, so the requests below do not depend on expiry; the throttled
    // refresh asks whenever its interval allows.
    const ChatMessage message = sentPhotos(3600s);
    backend.failNext(Fault::failing(QStringLiteral("/v1/chats/%1/media-urls").arg(directRoom), 500, QStringLiteral("BOOM")));
    EXPECT_FALSE(runTask(repository->refreshMediaLinksThrottled(message)));
    EXPECT_TRUE(log.contains(QStringLiteral("chat media links not fetched (ApiError)")));
    time->advance(10s);
    EXPECT_FALSE(runTask(repository->refreshMediaLinksThrottled(message)));
    EXPECT_EQ(linkRequests(), 1);
    // 10 s + 290 s is 300 s after the failed attempt. The refresh is allowed at exactly that
    // point, and the refused call at 10 s did not start the interval again.
    time->advance(290s);
    EXPECT_TRUE(runTask(repository->refreshMediaLinksThrottled(message)));
    EXPECT_EQ(linkRequests(), 2);

    // Without a server id there is no message to ask about, so both kinds of refresh return
    // nothing and send no request.
    ChatMessage unsent = message;
    unsent.id.reset();
    EXPECT_FALSE(runTask(repository->refreshMediaLinksThrottled(unsent)));
    EXPECT_FALSE(runTask(repository->refreshMediaLinks(unsent)));
    EXPECT_EQ(linkRequests(), 2);
}

TEST_F(ChatMediaLinks, AnAttachmentTheAnswerLacksKeepsItsOldLink) {
    const ChatMessage message = sentPhotos(3600s);
    // Built from the backend's own rendering, so apart from the replaced address the entry looks
    // like a real answer.
    QJsonObject onlySecond = backend.media().render(message.media[1].id, std::nullopt);
    onlySecond.insert(QStringLiteral("url"), QStringLiteral("https://media.example.test/fresh"));
    backend.failNext(Fault::answering(QStringLiteral("/v1/chats/%1/media-urls").arg(directRoom), 200,
                                      QJsonDocument(QJsonObject{{QStringLiteral("media"), QJsonArray{onlySecond}}})));
    const std::optional<ChatMessage> fresh = runTask(repository->refreshMediaLinks(message));
    ASSERT_TRUE(fresh);
    // Entries are matched by media id and not by position; otherwise the single entry would have
    // landed on the first attachment.
    EXPECT_EQ(fresh->media[0], message.media[0]);
    EXPECT_EQ(fresh->media[1].url, QStringLiteral("https://media.example.test/fresh"));
}

} // namespace
} // namespace ravolin::test
