/*
 * Puts MessageActions on an AttachUiHost with fakes behind it and checks both what the user would
 * see and what reaches those fakes. The fixture turns the reply, report and stop-media callbacks
 * into strings in events, while the repository logs its calls and the gallery its saved items.
 * Where a sheet or dialog needs a choice, the action is started with detach, an entry is tapped by
 * its object name and the test waits for a log or a snack to change. Actions that ask nothing run
 * to their end with runTask. Logs grow within a test, so later checks count on earlier entries.
 */
#include "attach_ui_host.h"
#include "core/async/detach.h"
#include "core/net/api_error.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/themed_text.h"
#include "fake_message_ops.h"
#include "features/chat/ui/message_actions.h"
#include "features/media/file_names.h"
#include "support/fake_time.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kOther = 2;

// Saving that is refused for access from the refuseFrom-th item on.
struct FakeGallery final : GallerySaver {
    // Counts from 1. The default lies far above what a test saves, so nothing is refused until a
    // test lowers it.
    int refuseFrom = 1000;
    QStringList saved;
    QCoro::Task<> save(QString path, bool isVideo) override {
        // The size plus one is the position of the item about to be saved. With refuseFrom 2 the
        // first save compares 1 and passes, the second compares 2 and throws. A refused item is
        // not added, so later saves are refused too until saved is cleared or the limit raised.
        if (saved.size() + 1 >= refuseFrom) {
            throw GalleryAccessDenied();
        }
        saved << path + (isVideo ? u" video"_s : u" photo"_s);
        co_return;
    }
};

// Carries both a server id (m7) and a client id (c7), so the logs show which of the two an action
// passed on. createdAt is not set here; tests that delete or open the action sheet set it from the
// fake clock.
ChatMessage sentMessage(qint64 sender) {
    ChatMessage m;
    m.id = u"m7"_s;
    m.roomId = 40;
    m.senderId = sender;
    m.clientId = u"c7"_s;
    m.text = u"hi"_s;
    return m;
}

// The size of 4 is the length of the "jpeg" that keep() writes, so the described size and the
// stored file agree.
ChatMedia photo(const QString& id) {
    ChatMedia media;
    media.id = id;
    media.kind = ChatMediaKind::image;
    media.size = 4;
    media.url = u"https://cdn/"_s + id;
    return media;
}

class MessageActionsTest : public ::testing::Test {
protected:
    MessageActionsTest() {
        // The screen has to exist and sit in the host before the downloads and the actions are
        // built, as both take it as their first argument.
        screen = new QWidget;
        host.add(screen, 1);
        // A store that hands out files already there, so no network is needed.
        auto files = std::make_shared<ChatFilesStore>(
            std::make_shared<MediaHttpClient>(time, time), fixedFolderGetter(dir.path()), [](QString, QString) -> QCoro::Task<bool> { co_return true; },
            time);
        downloads = new AttachmentDownloads(screen, files, repository.ops().ensureFreshMediaLinks, CancelToken());
        MessageActions::Parts parts;
        parts.ops = repository.ops();
        parts.downloads = downloads;
        parts.gallery = gallery;
        parts.clock = time;
        parts.myId = kMe;
        // Logs the server id; a message without one would show as "reply " with nothing after it.
        parts.host.startReply = [this](const ChatMessage& m) { events << u"reply "_s + m.id.value_or(QString()); };
        parts.host.report = [this](ChatRoom, QString messageId, qint64 userId) -> QCoro::Task<> {
            events << u"report %1 about %2"_s.arg(messageId).arg(userId);
            co_return;
        };
        parts.host.stopMedia = [this] { events << u"stop media"_s; };
        parts.host.pushFullScreen = [this](QWidget* page) {
            // The cast gives null for a page of another type, so a non-null viewer also proves
            // that the right kind of page was pushed.
            viewer = qobject_cast<MediaViewerScreen*>(page);
            page->setParent(screen);
        };
        parts.host.memberName = [](const ChatRoom&, qint64 id) { return u"User %1"_s.arg(id); };
        parts.host.formatTime = [](const Timestamp&) { return u"12:00"_s; };
        actions = new MessageActions(screen, parts);
    }
    // Stores a received photo as the store keeps it, so that fetching it needs no request.
    void keep(const ChatMedia& media) {
        // QFile creates no folders, so the one named after the media id has to be made before the
        // file is opened.
        QDir(dir.path()).mkpath(safeFolderName(media.id));
        QFile file(QDir(dir.path()).filePath(safeFolderName(media.id) + u'/' + receivedFileName(media)));
        // A failure here leaves keep() alone; the calling test is marked failed but runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    QStringList entryKeys() {
        // Keys come in the order the sheet's children are found, not in the order of the list
        // below, so comparing them checks the order of the entries. An entry whose object name is
        // not in the list goes unnoticed: add new ones there.
        QStringList keys;
        for (QWidget* child : host.sheet()->findChildren<QWidget*>()) {
            for (const char* key : {"replyMessage", "readList", "saveToGallery", "deleteForEveryone", "reportMessage", "retryMessage", "discardMessage"}) {
                if (child->objectName() == QLatin1StringView(key)) {
                    keys << child->objectName();
                }
            }
        }
        return keys;
    }

    AttachUiHost host;
    QTemporaryDir dir;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    FakeRepository repository;
    std::shared_ptr<FakeGallery> gallery = std::make_shared<FakeGallery>();
    QWidget* screen;
    AttachmentDownloads* downloads;
    MessageActions* actions;
    QStringList events;
    // Turns null by itself when the viewer is deleted, which the viewer test needs for its second
    // half.
    QPointer<MediaViewerScreen> viewer;
};

ChatRoom groupRoom(MemberRole role) {
    ChatRoom room;
    // The same room id as in sentMessage, so that message and room belong together.
    room.id = 40;
    room.kind = ChatKind::group;
    room.myRole = role;
    return room;
}

} // namespace

TEST_F(MessageActionsTest, TheSheetOffersTheEntriesThatApplyInOrderAndRunsTheChosenOne) {
    ChatMessage theirs = sentMessage(kOther);
    theirs.createdAt = Timestamp::fromDateTime(time->now());
    theirs.media = {photo(u"p1"_s)};
    // Nothing is awaited between this and reading the entries: the action has to open its sheet
    // before it first suspends.
    detach(actions->openMessageActions(groupRoom(MemberRole::admin), theirs), u"test"_s);
    // An admin may delete someone else's message. The read list is absent here, and so are the
    // entries for unsent messages.
    EXPECT_EQ(entryKeys(), (QStringList{u"replyMessage"_s, u"saveToGallery"_s, u"deleteForEveryone"_s, u"reportMessage"_s}));
    host.tap(u"replyMessage"_s);
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{u"reply m7"_s});

    detach(actions->openMessageActions(groupRoom(MemberRole::member), theirs), u"test"_s);
    host.tap(u"reportMessage"_s);
    // The reply from the first sheet is still in events, so the report is the second entry.
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events[1], u"report m7 about 2"_s);

    // A dismissed sheet does nothing.
    detach(actions->openMessageActions(groupRoom(MemberRole::member), theirs), u"test"_s);
    QTest::keyClick(host.sheet(), Qt::Key_Escape);
    host.settle();
    // Still the two entries from before; settle() came first so that a late callback would have
    // shown up.
    EXPECT_EQ(events.size(), 2);
}

TEST_F(MessageActionsTest, DeletingForEveryoneAsksFirstAndShowsAFailureAsItsText) {
    ChatMessage mine = sentMessage(kMe);
    mine.createdAt = Timestamp::fromDateTime(time->now());
    detach(actions->confirmDeleteForEveryone(groupRoom(MemberRole::member), mine), u"test"_s);
    host.tap(u"cancelDelete"_s);
    host.settle();
    EXPECT_TRUE(repository.calls.isEmpty());

    // The fake still logs the call it fails, so the snack and the request can both be checked. The
    // log names room 40 and the server id m7, not c7.
    repository.failDelete = ApiError(ApiErrorKind::network);
    detach(actions->confirmDeleteForEveryone(groupRoom(MemberRole::member), mine), u"test"_s);
    EXPECT_EQ(host.find<ThemedText>(u"dialogText"_s)->text(), u"Delete this message for everyone?"_s);
    host.tap(u"confirmDelete"_s);
    ASSERT_TRUE(waitUntil([&] { return !host.snacks().currentText().isEmpty(); }));
    EXPECT_EQ(repository.calls, QStringList{u"delete 40 m7"_s});

    // A cancelled request (the room closed) shows nothing.
    host.snacks().hideCurrent();
    repository.failDelete = ApiError(ApiErrorKind::cancelled);
    detach(actions->confirmDeleteForEveryone(groupRoom(MemberRole::member), mine), u"test"_s);
    host.tap(u"confirmDelete"_s);
    // No snack is expected, so the second logged call is what to wait for; settle() then gives a
    // wrong snack time to appear.
    ASSERT_TRUE(waitUntil([&] { return repository.calls.size() == 2; }));
    host.settle();
    EXPECT_TRUE(host.snacks().currentText().isEmpty());
}

TEST_F(MessageActionsTest, TheFailedSheetOffersTryAgainOnlyForAFailedMessage) {
    ChatMessage failed = sentMessage(kMe);
    // Without a server id the message can be named by its client id alone, hence c7 in the logged
    // calls.
    failed.id.reset();
    failed.status = MessageStatus::failed;
    detach(actions->showFailedMessageSheet(failed), u"test"_s);
    EXPECT_EQ(entryKeys(), (QStringList{u"retryMessage"_s, u"discardMessage"_s}));
    host.tap(u"retryMessage"_s);
    ASSERT_TRUE(waitUntil([&] { return !repository.calls.isEmpty(); }));
    EXPECT_EQ(repository.calls, QStringList{u"retry c7"_s});

    ChatMessage uploading = failed;
    // Still on its way, so there is nothing to try again, but it can be discarded.
    uploading.status = MessageStatus::pending;
    detach(actions->showFailedMessageSheet(uploading), u"test"_s);
    EXPECT_EQ(entryKeys(), QStringList{u"discardMessage"_s});
    host.tap(u"discardMessage"_s);
    ASSERT_TRUE(waitUntil([&] { return repository.calls.size() == 2; }));
    EXPECT_EQ(repository.calls[1], u"discard c7"_s);
}

TEST_F(MessageActionsTest, ReadBySheetListsReadersOrSaysNobodyReadIt) {
    detach(actions->showReadBy(groupRoom(MemberRole::member), sentMessage(kMe)), u"test"_s);
    ASSERT_TRUE(waitUntil([&] { return host.find(u"noReads"_s) != nullptr; }));
    EXPECT_EQ(host.find<ThemedText>(u"noReads"_s)->text(), u"Nobody has read it yet"_s);
    // Closes the first sheet without a choice, so that the next lookups find the second one's
    // content.
    host.sheet()->finish(std::nullopt);
    host.settle();

    // The second reader has no read time and must be listed all the same. Rows are found by user
    // id, as in read-5.
    repository.reads = {MessageRead{5, Timestamp::fromDateTime(time->now())}, MessageRead{3, std::nullopt}};
    detach(actions->showReadBy(groupRoom(MemberRole::member), sentMessage(kMe)), u"test"_s);
    ASSERT_TRUE(waitUntil([&] { return host.find(u"readers"_s) != nullptr; }));
    EXPECT_NE(host.find(u"read-5"_s), nullptr);
    EXPECT_NE(host.find(u"read-3"_s), nullptr);
}

TEST_F(MessageActionsTest, SavingSaysHowManyWereSavedWhenAccessIsRefusedOnTheWay) {
    ChatMessage three = sentMessage(kOther);
    three.media = {photo(u"a"_s), photo(u"b"_s), photo(u"c"_s)};
    for (const ChatMedia& media : three.media) {
        keep(media);
    }
    // Photo a is saved, b is refused, and the text counts 1 of the 3.
    gallery->refuseFrom = 2;
    runTask(actions->saveMessageMediaToGallery(three));
    EXPECT_EQ(host.snacks().currentText(), u"Saved 1 of 3 to the gallery"_s);
    EXPECT_EQ(gallery->saved.size(), 1);

    host.snacks().hideCurrent();
    // FakeGallery counts from the size of saved, so it has to be emptied for refuseFrom 1 to hit
    // the very first photo. With none saved, the text asks for access instead of counting.
    gallery->saved.clear();
    gallery->refuseFrom = 1;
    runTask(actions->saveMessageMediaToGallery(three));
    EXPECT_EQ(host.snacks().currentText(), u"Allow Ravolin to add photos to save them"_s);

    host.snacks().hideCurrent();
    // The refused run added nothing to saved, so the 3 below come from this run alone.
    gallery->refuseFrom = 1000;
    runTask(actions->saveMessageMediaToGallery(three));
    EXPECT_EQ(gallery->saved.size(), 3);
    EXPECT_EQ(host.snacks().currentText(), u"Saved to the gallery"_s);
}

TEST_F(MessageActionsTest, TheViewerOpensWithFreshLinksAtAClampedIndexAndNotWithoutPhotos) {
    ChatMessage message = sentMessage(kOther);
    message.media = {photo(u"a"_s), photo(u"b"_s), photo(u"c"_s)};
    // The fresh list has two photos where the message has three, so the asked index 2 is clamped
    // to 1, the last one there is.
    repository.freshMedia = QList<ChatMedia>{photo(u"a"_s), photo(u"b"_s)};
    runTask(actions->openMediaAt(message, 2));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->currentIndex(), 1);
    EXPECT_EQ(viewer->items().size(), 2);
    EXPECT_EQ(events, QStringList{u"stop media"_s});
    // Clears the QPointer; otherwise the last check would still see this viewer.
    delete viewer;

    // The message itself still holds three photos: the fresh list decides whether a viewer opens.
    repository.freshMedia = QList<ChatMedia>{};
    runTask(actions->openMediaAt(message, 0));
    EXPECT_EQ(viewer, nullptr);
}
