/*
 * Drives the chat room screen through real widgets and input events and checks what it shows,
 * stores and asks of a test backend. Data usually goes in on the backend, reaches the local store
 * through connectAndSync(), and is seen once openWindow() and openRoom() have built the screen;
 * some tests write rooms straight into the store after make() instead. Seeding comes before the
 * sync, so that the sync can bring it. Results are read from the screen's own state, from widgets
 * found by object name with shown(), from the repository, or from the requests the backend
 * received. The tests move the shared clock by hand with advance(), which is how pauses, time-outs
 * and passing lines come to an end.
 */
#include "chat_screen_fixture.h"

#include "core/async/detach.h"
#include "core/settings/settings_providers.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/attachment_downloads.h"
#include "features/chat/ui/chat_room_media.h"
#include "features/chat/ui/chat_room_parts.h"
#include "features/chat/ui/composer_field.h"
#include "features/chat/ui/message_list_accessible.h"
#include "features/chat/ui/mention_picker.h"
#include "features/media/chat_files_store.h"
#include "features/people/user.h"
#include "support/log_capture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Seqs of the sent messages a screen shows, ascending.
QList<qint64> shownSeqs(const ChatRoomScreen& screen) {
    // Messages without a seq are skipped, so a message still on its way out does not count. The
    // order is that of screen.messages(), which the tests rely on when they take first() as the
    // oldest.
    QList<qint64> seqs;
    for (const ChatMessage& message : screen.messages()) {
        if (message.seq) {
            seqs << *message.seq;
        }
    }
    return seqs;
}

// Adds the steps the tests share. Those that act on the screen finish with settle(), so a test can
// check the outcome on its next line.
class ChatRoomScreenTest : public ChatScreenFixture {
protected:
    // Messages 1..count from the peer, a minute apart, ending an hour ago.
    void seedPeerMessages(qint64 roomId, int count) {
        // The start lies one minute before message 1. With a count of 3 it is 3780 seconds ago, so
        // the messages fall 3720, 3660 and 3600 seconds ago. The client ids seed-1, seed-2 and so
        // on serve later as keys into the message list.
        const QDateTime start = time->now().addSecs(-3600 - 60 * count);
        for (int i = 1; i <= count; ++i) {
            backend.chatRooms().addMessage(roomId, peer.id, QStringLiteral("Message %1").arg(i), QStringLiteral("seed-%1").arg(i), {},
                                           start.addSecs(60 * i));
        }
    }

    // Counts the requests for older pages by their beforeSeq parameter; a request for the newest
    // page without it adds nothing. The number covers the whole test, so callers compare it with
    // an earlier reading.
    int historyRequests(qint64 roomId) {
        int count = 0;
        for (const auto& request : backend.received(QStringLiteral("/v1/chats/%1/messages").arg(roomId))) {
            count += request.query.contains(QStringLiteral("beforeSeq")) ? 1 : 0;
        }
        return count;
    }

    // Scrolls to the oldest end and waits for the older page the scroll asked for.
    void scrollToTop(ChatRoomScreen& screen) {
        screen.messageList()->scrollToOldestEnd();
        // The result of the wait is dropped, so a load that does not end shows up in the caller's
        // next expectations rather than here.
        waitFor([&] { return !screen.isLoadingOlder(); });
        settle();
    }

    // What a screen reader finds under the row of key: the name of its status mark.
    static QString spokenStatusOf(MessageListView& list, const QString& key) {
        // Three outcomes keep failures apart: the mark's name, "<no mark>" for a row without
        // exactly one child, and "<not in sight>" when the list exposes no such row or has no
        // accessible interface at all.
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&list);
        for (int i = 0; shown && i < shown->childCount(); ++i) {
            QAccessibleInterface* row = shown->child(i);
            // Rows are matched by interface identity, so the list has to hand out the same object
            // through child() as through accessibles().row().
            if (row == list.accessibles().row(key)) {
                return row->childCount() == 1 ? row->child(0)->text(QAccessible::Name) : u"<no mark>"_s;
            }
        }
        return u"<not in sight>"_s;
    }

    ComposerField& composer(ChatRoomScreen& screen) { return *screen.composer(); }

    void type(ChatRoomScreen& screen, const QString& text) {
        // The text goes in as key presses rather than through setValue(), so that it passes
        // through the editor's key handling, which the mention picker and the line break depend
        // on.
        composer(screen).editor()->setFocus();
        QTest::keyClicks(composer(screen).editor(), text);
        settle();
    }

    void send(ChatRoomScreen&) {
        auto* button = shown<QAbstractButton>(QStringLiteral("send"));
        // A fatal assertion returns from this helper alone. The calling test runs on, with a
        // failure already recorded.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
};

} // namespace

TEST_F(ChatRoomScreenTest, OlderPagesComeFromTheStoreThenFromTheServerThenStop) {
    // The 150 messages end up in three parts: 101 to 150 come with the sync, 31 to 100 are fetched
    // into the store below, and 1 to 30 stay on the server.
    seedPeerMessages(directRoom, 150);
    connectAndSync();
    // The newest page came with the sync; 70 more are stored before the screen opens.
    ChatsApi api(client, time);
    // beforeSeq 101 with a limit of 70 gives seqs 31 to 100. With the 50 from the sync that makes
    // the 120 checked next.
    runTask(store->storeServerMessages(
        directRoom, runTask(api.fetchMessages(directRoom, {{QStringLiteral("beforeSeq"), 101}, {QStringLiteral("limit"), 70}}))));
    ASSERT_EQ(storedSeqs(directRoom).size(), 120);
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);

    // The screen opens on a window of 50 although 120 messages are stored, so the first older
    // pages can come without the server.
    EXPECT_EQ(screen.window(), 50);
    EXPECT_EQ(shownSeqs(screen).size(), 50);
    EXPECT_EQ(shownSeqs(screen).first(), 101);
    EXPECT_TRUE(screen.messageList()->isAtNewestEnd());
    // The fetch made by the test itself also carries beforeSeq, so the checks below look at the
    // growth from this reading and not at the bare count.
    const int requestsAtOpen = historyRequests(directRoom);

    // The rows in sight stay in place while the older page comes in above them.
    screen.messageList()->scrollToOldestEnd();
    const QString oldest = QStringLiteral("seed-101");
    // The position has to be read after the scroll and before the older page is in. That is why
    // scrollToTop(), which waits for the page, is not used here.
    const std::optional<QRectF> before = screen.messageList()->bubbleRect(oldest);
    ASSERT_TRUE(before);
    waitFor([&] { return !screen.isLoadingOlder(); });
    settle();
    EXPECT_EQ(shownSeqs(screen).size(), 100);
    const std::optional<QRectF> after = screen.messageList()->bubbleRect(oldest);
    ASSERT_TRUE(after);
    // Half a pixel of tolerance absorbs rounding in the layout; a list that jumped by even one row
    // would be far outside it.
    EXPECT_NEAR(after->top(), before->top(), 0.5);

    scrollToTop(screen);
    // The store had 20 messages left beyond the 100 shown, so this page is shorter than 50. No
    // request went out for it.
    EXPECT_EQ(shownSeqs(screen).size(), 120);
    EXPECT_EQ(historyRequests(directRoom), requestsAtOpen);

    // The store has no more: the server's page.
    scrollToTop(screen);
    EXPECT_EQ(shownSeqs(screen).first(), 1);
    EXPECT_EQ(shownSeqs(screen).size(), 150);
    EXPECT_EQ(historyRequests(directRoom), requestsAtOpen + 1);
    // Seq 1 is already shown, yet the screen does not conclude from a page of 30 that the history
    // has ended. It learns that from the next load.
    EXPECT_FALSE(screen.hasNoMoreOlder());

    // Neither has any: no further load starts.
    scrollToTop(screen);
    EXPECT_TRUE(screen.hasNoMoreOlder());
    const int requestsAtEnd = historyRequests(directRoom);
    scrollToTop(screen);
    EXPECT_EQ(historyRequests(directRoom), requestsAtEnd);
    EXPECT_EQ(shownSeqs(screen).size(), 150);
}

TEST_F(ChatRoomScreenTest, ARouteWithoutARoomShowsOnlyItsBar) {
    make();
    openWindow();
    // Built directly because openRoom() takes a room id, and the case here is a route that carries
    // none.
    auto* screen = new ChatRoomScreen(std::nullopt, root);
    column->addWidget(screen);
    settle();
    EXPECT_EQ(screen->roomId(), 0);
    EXPECT_FALSE(screen->room().has_value());
    EXPECT_EQ(shown(QStringLiteral("chatTitle")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("messageField")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("messages")), nullptr);
}

TEST_F(ChatRoomScreenTest, TheOpenRoomIsReadAndLeavingItLetsItGo) {
    seedPeerMessages(directRoom, 3);
    connectAndSync();
    openWindow();
    ChatRoomScreen* screen = openRoom(directRoom);
    EXPECT_EQ(repository->openRoomId(), directRoom);
    // The read position reaches the store some time after the screen opens, hence the wait. 3 is
    // the seq of the last seeded message.
    EXPECT_TRUE(waitFor([&] { return storedRoom(directRoom)->myLastReadSeq == 3; }));
    delete screen;
    settle();
    EXPECT_EQ(repository->openRoomId(), std::nullopt);
}

// Two screens overlap for a moment when the route changes. The closing one may clear the
// repository's open room only while that room is still its own; otherwise the new room would lose
// its open state.
TEST_F(ChatRoomScreenTest, ANewlyOpenedRoomStaysOpenWhenThePreviousRoomCloses) {
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("Team"), peer.id, {me.id});
    connectAndSync();
    openWindow();
    ChatRoomScreen* previous = openRoom(directRoom);
    ChatRoomScreen* next = openRoom(group);
    EXPECT_EQ(repository->openRoomId(), group);
    // The route's old screen goes after the new one has come.
    delete previous;
    settle();
    EXPECT_EQ(repository->openRoomId(), group);
    delete next;
    settle();
    EXPECT_EQ(repository->openRoomId(), std::nullopt);
}

TEST_F(ChatRoomScreenTest, AFailedSendNeverOverwritesWhatWasTypedMeanwhile) {
    connectAndSync();
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);
    // The capture has to exist before the send fails, since the log line is what tells the test
    // that the failure was handled.
    const LogCapture log;
    // The store refuses the message, and only once the user has typed on.
    runTask(store->database()->run([](SqlConnection& connection) {
        // A temporary trigger belongs to this database connection and leaves the schema on disk
        // alone. RAISE(ABORT) makes the insert of a message fail as a real storage error would.
        connection.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_messages BEFORE INSERT ON messages "
                                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }));
    Completer<void> storeFree;
    // This task occupies the repository's queue until storeFree completes. The send waits behind
    // it, which gives the test time to type again before the insert is tried and refused.
    detach(repository->enqueue<void>([busy = storeFree.future()]() -> QCoro::Task<> { co_await busy; }), QStringLiteral("test"));

    type(screen, QStringLiteral("first try"));
    send(screen);
    // The field empties on Send itself, before the outcome is known. That opens the gap in which
    // new text can be typed.
    EXPECT_TRUE(composer(screen).text().isEmpty());
    type(screen, QStringLiteral("typed meanwhile"));
    storeFree.complete();
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("chat message not stored")); }));
    settle();
    // Putting "first try" back would destroy the newer text, so the field keeps what it holds now.
    // In ComposerRules a refused text does return, because nothing was typed after it.
    EXPECT_EQ(composer(screen).text(), QStringLiteral("typed meanwhile"));
}

TEST_F(ChatRoomScreenTest, ClosingTheRoomCancelsItsDownloads) {
    connectAndSync();
    QTemporaryDir files;
    openWindow({}, {chatFilesDirectoryProvider.overrideWithValue(fixedFolderGetter(files.path()))});
    ChatRoomScreen* screen = openRoom(directRoom);
    // Puts a 2048-byte object on the backend and returns a media record that matches it in size
    // and address. The expiry is an hour ahead on the test clock, so it does not come into play
    // here.
    const auto served = [&](const QString& object) {
        backend.putMedia(object, QByteArray(2048, 'x'), "application/pdf");
        ChatMedia media;
        media.id = object;
        media.kind = ChatMediaKind::file;
        media.name = object + QStringLiteral(".pdf");
        media.size = 2048;
        media.url = backend.mediaUrl(object).toString();
        media.expiresAt = Timestamp::fromDateTime(time->now().addSecs(3600));
        return media;
    };
    const ChatMedia slow = served(QStringLiteral("slow"));
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.roomId = directRoom;
    message.media = {slow};
    // Well inside the download's own time-outs, which would end it otherwise.
    backend.failNext(testbackend::Fault::delayed(backend.mediaUrl(QStringLiteral("slow")).path(), 2s));
    // Detached, because waiting for the download would block the test until it ended, and the
    // screen has to close in the middle of it.
    detach(screen->media()->downloads().downloadAttachment(message, slow, false), QStringLiteral("test"));
    // The request must have reached the backend first. Otherwise the screen could close before the
    // transfer began and the test would show nothing about cancelling it.
    ASSERT_TRUE(waitFor([&] { return backend.received(backend.mediaUrl(QStringLiteral("slow")).path()).size() == 1; }));

    delete screen;
    settle();
    // Lets the delayed answer fall due, so that a download still running would now get its bytes
    // and write its file.
    time->advance(2s);
    // A download that was not cancelled lands before one started after it, from the same storage.
    ChatFilesStore later(std::make_shared<MediaHttpClient>(time, time), fixedFolderGetter(files.filePath(QStringLiteral("later"))),
                         [](QString, QString) -> QCoro::Task<bool> { co_return true; }, time);
    EXPECT_FALSE(runTask(later.fetchAttachment(served(QStringLiteral("quick")), CancelToken())).isEmpty());
    // File work may still be queued on a worker, so it has to finish before the absence of the
    // files means anything.
    finishWorkerJobs();
    settle();
    // Nothing of the closed room's download is kept, finished or part-way.
    EXPECT_FALSE(QFileInfo::exists(files.filePath(QStringLiteral("slow/slow.pdf"))));
    EXPECT_FALSE(QFileInfo::exists(files.filePath(QStringLiteral("slow/slow.pdf.part"))));
}

TEST_F(ChatRoomScreenTest, ComposerRules) {
    seedPeerMessages(directRoom, 1);
    connectAndSync();
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);
    ASSERT_NE(shown(QStringLiteral("messageField")), nullptr);
    EXPECT_EQ(composer(screen).hint(), QStringLiteral("Message"));

    // Only spaces: nothing to send, so the record button takes Send's place; the spaces stay.
    type(screen, QStringLiteral("   "));
    EXPECT_EQ(shown(QStringLiteral("send")), nullptr);
    EXPECT_NE(shown(QStringLiteral("voiceRecord")), nullptr);
    EXPECT_EQ(composer(screen).text(), QStringLiteral("   "));
    EXPECT_EQ(screen.messages().size(), 1);

    // Enter breaks the line; it sends nothing.
    composer(screen).setValue(QString(), 0);
    type(screen, QStringLiteral("first line"));
    QTest::keyClick(composer(screen).editor(), Qt::Key_Return);
    type(screen, QStringLiteral("second line"));
    EXPECT_EQ(composer(screen).text(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(screen.messages().size(), 1);

    // Send clears the field at once; the message comes back confirmed by the server.
    send(screen);
    EXPECT_TRUE(composer(screen).text().isEmpty());
    // The message can be in the list before the server has confirmed it, so the size alone is not
    // enough; the wait also asks for the status sent. The 2 are the seeded message and this one.
    ASSERT_TRUE(waitFor([&] {
        return screen.messages().size() == 2 && screen.messages().last().status == MessageStatus::sent;
    }));
    EXPECT_EQ(screen.messages().last().text, QStringLiteral("first line\nsecond line"));

    // A text too long comes back to the field with the reason.
    const QString tooLong(4001, QLatin1Char('a'));
    composer(screen).setValue(tooLong, -1);
    send(screen);
    // A text refused for its length is not added to the conversation and must not be lost, so the
    // field gets the whole of it back.
    EXPECT_EQ(composer(screen).text(), tooLong);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Message is too long"));
}

TEST_F(ChatRoomScreenTest, ARepliedMessageWithAMentionGoesOutAndShowsItsQuote) {
    const testbackend::SeededUser ann = backend.addUser(testbackend::NewUser{QStringLiteral("ann@example.test"), {}, QStringLiteral("Ann Lee")});
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("Trail crew"), peer.id, {me.id, ann.id});
    backend.chatRooms().addMessage(group, peer.id, QStringLiteral("Who brings the map?"), QStringLiteral("question"));
    connectAndSync();
    openWindow();
    ChatRoomScreen& screen = *openRoom(group);
    ASSERT_EQ(screen.messages().size(), 1);

    // A swipe on the question answers it; Escape lets the answer go without leaving.
    MessageListView& list = *screen.messageList();
    // Drags from the middle of the bubble in 20 moves of 10 pixels, as a pointer would, so the
    // list can follow the gesture between press and release. The bubble's place is read on each
    // call, because the second swipe may find it elsewhere.
    const auto swipe = [&] {
        const QPoint from = list.bubbleRect(QStringLiteral("question"))->center().toPoint();
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, from);
        for (int x = 10; x <= 200; x += 10) {
            QTest::mouseMove(list.viewport(), from + QPoint(x, 0));
        }
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, from + QPoint(200, 0));
        settle();
    };
    swipe();
    ASSERT_TRUE(screen.replyTo());
    ASSERT_NE(shown(QStringLiteral("replyBar")), nullptr);
    EXPECT_EQ(shown<ReplyBar>(QStringLiteral("replyBar"))->titleLabel()->text(), QStringLiteral("Replying to Bo"));
    QTest::keyClick(composer(screen).editor(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(screen.replyTo());
    // Escape may be used up by the reply bar alone; a navigation recorded here would mean that the
    // same key also left the room.
    EXPECT_TRUE(navigations.isEmpty());
    swipe();

    // "@" offers everyone else; letters narrow it; Enter picks.
    type(screen, QStringLiteral("@"));
    auto* picker = shown<MentionPicker>(QStringLiteral("mentionPicker"));
    ASSERT_NE(picker, nullptr);
    // The group has three people: the peer who made it, this user and one more. Without the user,
    // two remain.
    EXPECT_EQ(picker->candidates().size(), 2);
    EXPECT_NE(shown(QStringLiteral("mention-%1").arg(ann.id)), nullptr);
    EXPECT_EQ(shown(QStringLiteral("mention-%1").arg(me.id)), nullptr);
    type(screen, QStringLiteral("b"));
    ASSERT_EQ(picker->candidates().size(), 1);
    // With the picker open, Return chooses the candidate. With it closed, the same key breaks the
    // line, as ComposerRules checks.
    QTest::keyClick(composer(screen).editor(), Qt::Key_Return);
    settle();
    EXPECT_EQ(composer(screen).text(), QStringLiteral("@Bo "));
    EXPECT_EQ(shown(QStringLiteral("mentionPicker")), nullptr);
    type(screen, QStringLiteral("I do"));
    send(screen);

    ASSERT_TRUE(waitFor([&] { return screen.messages().size() == 2 && screen.messages().last().status == MessageStatus::sent; }));
    const ChatMessage& sent = screen.messages().last();
    EXPECT_EQ(sent.text, QStringLiteral("@Bo I do"));
    // A mention travels as a user id beside the text, so it does not depend on how the name is
    // spelled in the message.
    EXPECT_EQ(sent.mentions, QList<qint64>{peer.id});
    ASSERT_TRUE(sent.replyTo);
    EXPECT_EQ(sent.replyTo->text, QStringLiteral("Who brings the map?"));
    EXPECT_FALSE(screen.replyTo());
    // Row 0 is the question and row 1 the answer, since the list model runs from the oldest to the
    // newest here. The row holds names already resolved for display, where the message itself has
    // ids.
    const MessageRow& row = *screen.messageModel()->itemAt(1);
    ASSERT_TRUE(row.quote);
    EXPECT_EQ(row.quote->senderName, QStringLiteral("Bo"));
    EXPECT_EQ(row.mentionNames, QStringList{QStringLiteral("Bo")});
    EXPECT_TRUE(list.quoteRect(sent.clientId));
}

TEST_F(ChatRoomScreenTest, MentionsAreOfferedOnlyInGroupsTheUserIsIn) {
    seedPeerMessages(directRoom, 1);
    connectAndSync();
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);
    type(screen, QStringLiteral("@"));
    // Even with an "@" at the start of the text, a direct room gives no query, so the picker has
    // nothing to open for.
    EXPECT_FALSE(screen.mentionQuery());
    EXPECT_EQ(shown(QStringLiteral("mentionPicker")), nullptr);
    // An "@" inside a word is no mention either, in any room.
    EXPECT_FALSE(mentionQueryAt(QStringLiteral("bo@ex"), -1));
}

TEST_F(ChatRoomScreenTest, NoticesTakeTheComposersPlaceWhenTheUserCannotWrite) {
    make();
    const auto room = [&](qint64 id, ChatKind kind) {
        ChatRoom made;
        made.id = id;
        made.kind = kind;
        made.updatedAt = Timestamp::fromDateTime(time->now());
        if (kind == ChatKind::direct) {
            made.peer = ChatPeer{peer.id, QStringLiteral("Bo"), {}, {}, false, false};
        } else {
            made.name = QStringLiteral("Trail crew");
            // The peer is the one member listed. A group whose members do not include the user
            // counts as left, which is what room 501 relies on.
            RoomMember member;
            member.id = peer.id;
            member.displayName = QStringLiteral("Bo");
            made.members = {member};
        }
        return made;
    };
    ChatRoom left = room(501, ChatKind::group);
    ChatRoom gone = room(502, ChatKind::direct);
    gone.peer->deleted = true;
    ChatRoom blockedByThem = room(503, ChatKind::direct);
    blockedByThem.blocked = BlockedBy::them;
    ChatRoom blockedByMe = room(504, ChatKind::direct);
    blockedByMe.blocked = BlockedBy::me;
    // Written straight to the store: the four rooms have no counterpart on the backend, and no
    // sync runs in this test.
    for (const ChatRoom& stored : {left, gone, blockedByThem, blockedByMe}) {
        runTask(store->upsertRoom(stored));
    }
    openWindow();
    const struct {
        qint64 roomId;
        const char* key;
        const char* text;
    } cases[] = {
        {501, "leftGroup", "You are no longer in this group"},
        {502, "cantWrite", "You can't write to a deleted account"},
        {503, "blockedByThem", "You can't message this person"},
        {504, "blockedByMe", "You blocked this person"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.key);
        ChatRoomScreen* screen = openRoom(item.roomId);
        auto* notice = shown<ThemedText>(QString::fromUtf8(item.key));
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->text(), QString::fromUtf8(item.text));
        EXPECT_EQ(shown(QStringLiteral("messageField")), nullptr);
        // These rooms hold no messages, but an invitation to write would contradict the notice, so
        // the empty view stays away as well.
        EXPECT_EQ(shown(QStringLiteral("emptyConversation")), nullptr);
        // Nothing to block or report with yet: neither the menu nor the unblock button shows.
        EXPECT_EQ(shown(QStringLiteral("chatMenu")), nullptr);
        EXPECT_EQ(shown(QStringLiteral("unblockBar")), nullptr);
        // Closed on each turn, so that shown() in the next turn finds the widgets of the next room
        // and not those left from this one.
        delete screen;
    }
    // A group I left shows no member count.
    ChatRoomScreen* screen = openRoom(501);
    // Passes when there is no status line at all, and also when there is one that does not end in
    // "members". The null check comes first, so the text is not read from a null pointer.
    EXPECT_EQ(shown(QStringLiteral("chatStatus")) != nullptr &&
                  shown<ThemedText>(QStringLiteral("chatStatus"))->text().endsWith(QStringLiteral("members")),
              false);
    delete screen;
}

TEST_F(ChatRoomScreenTest, TheRoomMenuOffersWhatTheFeaturesPutIn) {
    make();
    ChatRoom blocked;
    blocked.id = 504;
    blocked.peer = ChatPeer{peer.id, QStringLiteral("Bo"), {}, {}, false, false};
    blocked.blocked = BlockedBy::me;
    runTask(store->upsertRoom(blocked));
    QStringList done;
    // As the people screens would put their actions in.
    openWindow(Look{.size = {900, 700}},
               {roomMenuActionsProvider.overrideWithValue(RoomMenuActions{
                   {},
                   [&done](QWidget*, const ChatRoom& room, bool block, const CancelToken&) {
                       // One callback serves both directions and the flag tells them apart: for
                       // room 504, already blocked by the user, the call arrives with false and
                       // records "unblock 504".
                       done << (block ? QStringLiteral("block %1") : QStringLiteral("unblock %1")).arg(room.id);
                   },
                   [&done](QWidget*, const ChatRoom& room, const CancelToken&) { done << QStringLiteral("report %1").arg(room.id); }})});
    ChatRoomScreen* screen = openRoom(504);

    auto* menu = scope->findChild<RoomMenuButton*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    QStringList entries;
    for (QAction* action : menu->menu()->actions()) {
        entries << action->objectName();
    }
    // The room is blocked by the user, so the menu offers unblock in place of block.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("unblock"), QStringLiteral("report")}));
    menu->menu()->actions().last()->trigger();
    auto* unblock = shown<QAbstractButton>(QStringLiteral("unblockBar"));
    ASSERT_NE(unblock, nullptr);
    QTest::mouseClick(unblock, Qt::LeftButton);
    // The menu's last entry ran first and the bar second, so the order also shows that each
    // control reached its own action.
    EXPECT_EQ(done, (QStringList{QStringLiteral("report 504"), QStringLiteral("unblock 504")}));
    // The token handed to the actions belongs to the screen and has to stay live while the screen
    // is open, or work started from the menu would be cut short.
    EXPECT_EQ(screen->cancelToken().isCancelled(), false);
}

TEST_F(ChatRoomScreenTest, TitleAndStatus) {
    const testbackend::SeededUser ann = backend.addUser(testbackend::NewUser{QStringLiteral("ann@example.test"), {}, QStringLiteral("Ann Lee")});
    const qint64 group = backend.chatRooms().createGroup(QStringLiteral("Trail crew"), peer.id, {me.id, ann.id});
    backend.chatRooms().addMessage(group, peer.id, QStringLiteral("hello"), QStringLiteral("hello"));
    connectAndSync();
    openWindow();
    openRoom(group);
    auto* status = shown<ThemedText>(QStringLiteral("chatStatus"));
    ASSERT_NE(status, nullptr);
    // The creator counts too: the peer, this user and the added one make 3.
    EXPECT_EQ(status->text(), QStringLiteral("3 members"));
    EXPECT_EQ(shown<ChatRoomTitle>(QStringLiteral("chatTitle"))->titleLabel()->text(), QStringLiteral("Trail crew"));
    EXPECT_NE(shown(QStringLiteral("groupInfo")), nullptr);

    // Someone types: the typing line wins, also over "Connecting…".
    backend.chatSockets().sendTyping(group, ann.id);
    ASSERT_TRUE(waitFor([&] { return status->text() == QStringLiteral("Ann Lee is typing…"); }));
    // Both faults have to be in place before dropAll(). Otherwise the client could reconnect at
    // once and the state might be back online before it is seen.
    backend.chatSockets().faults().handshakes = 100;
    backend.chatSockets().faults().refuseWith = 1011;
    backend.chatSockets().dropAll();
    ASSERT_TRUE(waitFor([&] { return repository->connectionState() != ChatConnectionState::online; }));
    settle();
    EXPECT_EQ(status->text(), QStringLiteral("Ann Lee is typing…"));
    // Six seconds are enough for the typing line to lapse without a further typing event, and the
    // connection state beneath it comes into view.
    time->advance(std::chrono::seconds(6));
    settle();
    EXPECT_EQ(status->text(), QStringLiteral("Connecting…"));

    // The title leads to the group's page.
    QTest::mouseClick(shown(QStringLiteral("chatTitle")), Qt::LeftButton);
    EXPECT_EQ(navigations.last(), QStringLiteral("go /home/chats/group?id=%1").arg(group));
}

TEST_F(ChatRoomScreenTest, AMutedRoomShowsTheBellUntilItsMuteEnds) {
    make();
    ChatRoom room;
    room.id = 505;
    room.peer = ChatPeer{peer.id, QStringLiteral("Bo"), {}, {}, false, false};
    openWindow();
    // The bell shows for "forever" and for a time still ahead. An end that has passed, no value,
    // and a text that is neither a time nor "forever" leave it hidden. The two times are taken
    // from the test clock, 60 seconds to either side of now.
    const struct {
        std::optional<QString> mutedUntil;
        bool bell;
    } cases[] = {
        {std::nullopt, false},
        {QStringLiteral("forever"), true},
        {time->now().addSecs(60).toUTC().toString(Qt::ISODateWithMs), true},
        {time->now().addSecs(-60).toUTC().toString(Qt::ISODateWithMs), false},
        {QStringLiteral("soon"), false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.mutedUntil.value_or(QStringLiteral("none")).toStdString());
        room.mutedUntil = item.mutedUntil;
        // The same room 505 is overwritten on each turn, and a new screen then reads it, so one
        // case does not carry over into the next.
        runTask(store->upsertRoom(room));
        ChatRoomScreen* screen = openRoom(room.id);
        EXPECT_EQ(shown(QStringLiteral("chatMuted")) != nullptr, item.bell);
        delete screen;
    }
}

TEST_F(ChatRoomScreenTest, MediaStopsWhenACallBecomesActiveOrTheRoomGoesOutOfSight) {
    seedPeerMessages(directRoom, 1);
    connectAndSync();
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);
    int stops = 0;
    // Counts the signal rather than noting that it came, so a repeated stop for the same call
    // would be noticed.
    QObject::connect(&screen, &ChatRoomScreen::mediaStopRequested, [&] { ++stops; });
    EXPECT_FALSE(screen.isCallActive());

    scope->container().read(callActiveProvider.notifier()).setState(true);
    settle();
    EXPECT_TRUE(screen.isCallActive());
    EXPECT_EQ(stops, 1);
    // Staying active stops nothing more; ending the call stops nothing either.
    scope->container().read(callActiveProvider.notifier()).setState(false);
    settle();
    EXPECT_FALSE(screen.isCallActive());
    EXPECT_EQ(stops, 1);

    screen.hide();
    // Checked without settle(): the stop has to be requested within hide() itself. The count goes
    // from 1 to 2.
    EXPECT_EQ(stops, 2);
}

TEST_F(ChatRoomScreenTest, AnEmptyConversationInvitesTheFirstMessage) {
    connectAndSync();
    openWindow();
    openRoom(directRoom);
    auto* placeholder = shown<EmptyConversationView>(QStringLiteral("emptyConversation"));
    ASSERT_NE(placeholder, nullptr);
    // Nothing was seeded, so the conversation is empty, and the title takes the name from the
    // room's peer.
    EXPECT_EQ(placeholder->titleLabel()->text(), QStringLiteral("Start a conversation with Bo"));
    EXPECT_NE(shown(QStringLiteral("messageField")), nullptr);
}

TEST_F(ChatRoomScreenTest, TheTitleLeadsToThePersonUnlessTheirAccountIsGone) {
    seedPeerMessages(directRoom, 1);
    connectAndSync();
    ChatRoom gone;
    gone.id = 502;
    // Differs from the peers built in the other tests by its first flag, which is true here and
    // marks the account as gone.
    gone.peer = ChatPeer{peer.id, QStringLiteral("Bo"), {}, {}, true, false};
    runTask(store->upsertRoom(gone));
    openWindow();
    ChatRoomScreen* screen = openRoom(directRoom);
    QTest::mouseClick(shown(QStringLiteral("chatTitle")), Qt::LeftButton);
    EXPECT_EQ(navigations, QStringList{QStringLiteral("push /home/chats/user?id=%1&chatRoomId=%2").arg(peer.id).arg(directRoom)});
    // The profile shows the peer as the room knows them until their record comes.
    ASSERT_EQ(extras.size(), 1);
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // extra fails at the assertion below.
    const User* shownFirst = std::any_cast<User>(&extras.front());
    ASSERT_NE(shownFirst, nullptr);
    EXPECT_EQ(shownFirst->id, peer.id);
    EXPECT_EQ(shownFirst->displayName, QStringLiteral("Bo"));
    // The room knows the peer's id and name but not the friendship, so that stays unset rather
    // than being shown as a definite answer.
    EXPECT_FALSE(shownFirst->friendship.has_value());
    // Closed before room 502 opens, so that the title found and clicked next is that of the second
    // room.
    delete screen;

    navigations.clear();
    openRoom(502);
    ASSERT_NE(shown(QStringLiteral("chatTitle")), nullptr);
    QTest::mouseClick(shown(QStringLiteral("chatTitle")), Qt::LeftButton);
    EXPECT_TRUE(navigations.isEmpty());
}

TEST_F(ChatRoomScreenTest, ChatErrorsShowAsSnacksWhileTheRoomIsOpen) {
    seedPeerMessages(directRoom, 1);
    connectAndSync();
    openWindow();
    ChatRoomScreen* screen = openRoom(directRoom);
    // Emitted on the repository directly, which tests the screen's part without having the server
    // refuse something.
    emit repository->chatError(ChatErrorEvent{QStringLiteral("BLOCKED"), std::nullopt});
    settle();
    EXPECT_EQ(snacks->currentText(), QStringLiteral("You can't message this person"));
    // Lets the first snack run out. The last check expects an empty text and could not tell an old
    // snack from a new one.
    time->advance(std::chrono::seconds(5));
    settle();
    EXPECT_TRUE(snacks->currentText().isEmpty());

    // A room that closed shows nothing more.
    delete screen;
    emit repository->chatError(ChatErrorEvent{QStringLiteral("USER_GONE"), std::nullopt});
    settle();
    EXPECT_TRUE(snacks->currentText().isEmpty());
}

TEST_F(ChatRoomScreenTest, ALongUploadPauseShowsUnderTheUploadingBubblesUntilItEnds) {
    // The pauses run for minutes: the socket's pings keep to real time meanwhile.
    socketOnRealTime = true;
    connectAndSync();
    openWindow();
    ChatRoomScreen& screen = *openRoom(directRoom);
    MessageListView& list = *screen.messageList();
    struct Case {
        const char* name;
        int status;
        QString code;
        // The server's retry-after; full storage waits its own 15 minutes.
        std::optional<int> retryAfter;
        QString reason;
    };
    const Case cases[] = {
        {"server busy", 503, QStringLiteral("BUSY"), 120, QString()},
        {"quota", 429, QStringLiteral("MEDIA_QUOTA"), 3600, QStringLiteral("Today's upload limit is used up. ")},
        {"storage full", 507, QStringLiteral("STORAGE_FULL"), std::nullopt, QStringLiteral("The server is out of space. ")},
    };
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault hits one upload request. The next attempt meets a working server, which is how
        // the message gets through once the pause is over.
        testbackend::Fault fault = testbackend::Fault::failing(QStringLiteral("/v1/media"), c.status, c.code);
        fault.retryAfterSeconds = c.retryAfter;
        backend.failNext(fault);
        runTask(repository->sendMessage(directRoom, QString(), {preparedPhoto(QStringLiteral("photo-%1").arg(sent), 500)}));
        // The hold must be marked as shown and the message must be pending; either alone could be
        // true a moment before the row carries its waiting line. settle() runs on each poll so
        // that the screen keeps up.
        ASSERT_TRUE(waitFor([&] {
            settle();
            return repository->uploadHold() && repository->uploadHold()->shown && !screen.messages().isEmpty() &&
                   screen.messages().last().status == MessageStatus::pending;
        }));
        const QString clientId = screen.messages().last().clientId;
        // Copied now, because the repository's hold is gone once the pause ends.
        const QDateTime until = repository->uploadHold()->until;
        // A reason brings its own trailing space, and an empty one leaves the line starting with
        // "Sending again at". The time is the end of the hold in local time, to the minute.
        const QString expected = c.reason + QStringLiteral("Sending again at ") + until.toLocalTime().toString(QStringLiteral("HH:mm"));
        const MessageRow& row = *screen.messageModel()->itemAt(screen.messageModel()->rowOf(clientId));
        ASSERT_TRUE(row.uploading);
        EXPECT_EQ(row.uploadWait, expected);
        const std::optional<QRectF> line = list.uploadWaitRect(clientId);
        ASSERT_TRUE(line);
        // The line is part of the bubble and is drawn inside it, so the bubble must have grown to
        // make room.
        EXPECT_TRUE(list.bubbleRect(clientId)->contains(*line));
        // The own bubble's mark says where the message is.
        const std::optional<QRectF> mark = list.statusIconRect(clientId);
        ASSERT_TRUE(mark);
        EXPECT_EQ(list.statusLabelAt(mark->center()), QStringLiteral("Sending"));
        EXPECT_EQ(spokenStatusOf(list, clientId), QStringLiteral("Sending"));
        // A photo on its way is spoken as what it is.
        EXPECT_EQ(list.spokenTextOf(clientId), u"📷 Photo, "_s + row.timeText);

        // The pause ends: the line goes, and the upload goes through.
        time->advance(std::chrono::milliseconds(time->now().msecsTo(until)));
        ASSERT_TRUE(waitFor([&] {
            settle();
            // The row is looked up again on each poll, since its position may change while the
            // list updates. The check for 0 or more keeps an unknown message from being used as an
            // index.
            const int at = screen.messageModel()->rowOf(clientId);
            return at >= 0 && !screen.messageModel()->itemAt(at)->uploadWait;
        }));
        EXPECT_FALSE(list.uploadWaitRect(clientId));
        ++sent;
        ASSERT_TRUE(waitFor([&] {
            settle();
            const int at = screen.messageModel()->rowOf(clientId);
            return at >= 0 && screen.messageModel()->itemAt(at)->message.status == MessageStatus::sent;
        }));
        // One message more on the backend per case: the retry neither lost the message nor
        // delivered it twice.
        EXPECT_EQ(backend.chatRooms().allMessages(directRoom).size(), qsizetype(sent));
        EXPECT_EQ(list.statusLabelAt(list.statusIconRect(clientId)->center()), QStringLiteral("Sent"));
        EXPECT_EQ(spokenStatusOf(list, clientId), QStringLiteral("Sent"));
    }
}
