/*
 * Drives complete apps through their widgets to check group chats: creating, renaming and removing
 * in one app, and what the other members' apps then store and show. People holds the backend and
 * the fake clock, seeds users and signs each of them into an app. The free functions act on one
 * app by widget key or read back its rooms and system lines. A change made in one app reaches
 * another through the shared backend, so checks in the other apps wait for a condition first.
 * People has to be declared before the apps, because they are handed a pointer to its backend and
 * must be destroyed first.
 */
#include "app/router/app_router.h"
#include "chat/chat_rooms.h"
#include "chat/chat_socket_hub.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/person_tile.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "e2e/app_under_test.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_room_screen.h"
#include "features/chat/ui/chat_texts.h"
#include "features/chat/ui/group_info_screen.h"
#include "features/chat/ui/group_photo_button.h"
#include "features/chat/ui/message_list_view.h"
#include "features/chat/ui/new_conversation_sheet.h"
#include "features/media/media_pickers.h"
#include "people/people_area.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// Seeding and signing in both use this value, so the two can't drift apart.
const QString kPassword = u"harbour7light"_s;

// A photo picker that always gives the same square photo.
class SquarePhotoPicker final : public PhotoCropPicker {
public:
    // Ignores its argument and finishes without suspending, so a tap on the photo button gets its
    // picture with no dialog to drive. The image is encoded as a real JPEG because the result type
    // is built from encoded bytes, not from a QImage.
    QCoro::Task<std::optional<JpegImage>> pickAndCrop(QString) override {
        QImage image(96, 96, QImage::Format_RGB32);
        image.fill(QColor(0x2e, 0x7d, 0x5b));
        QByteArray bytes;
        // The buffer writes straight into bytes, which is therefore declared first and outlives
        // it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        co_return JpegImage::fromBytes(bytes);
    }
};

// Several people, each in an app of their own, on one backend and one fake time.
class People {
public:
    // The backend has to be running before an app signs in, so it starts with the object. Both
    // members are already built when this body runs.
    People() { backend.start(); }

    testbackend::SeededUser add(const QString& name) {
        return backend.addSignInUser({name.toLower() + u"@example.test"_s, kPassword, name});
    }

    // Users of these names, each a friend of owner.
    QList<testbackend::SeededUser> addFriendsOf(const testbackend::SeededUser& owner, const QStringList& names) {
        // The order of names is kept, so callers can pick a friend by index. The friends are tied
        // to owner only, not to one another.
        QList<testbackend::SeededUser> friends;
        for (const QString& name : names) {
            friends << add(name);
            backend.people().befriend(owner.id, friends.last().id);
        }
        return friends;
    }

    // Builds an app on the shared backend and clock and signs the user in through it. The caller
    // owns the app and must let it go before this People object.
    std::unique_ptr<AppUnderTest> signIn(const testbackend::SeededUser& user, bool dark = false, bool mongolian = false) {
        AppUnderTest::Options options;
        options.sharedBackend = &backend;
        options.sharedTime = time;
        options.dark = dark;
        options.mongolian = mongolian;
        // Several apps run in one process here, so each one keeps its chat data in folders of its
        // own.
        options.ownChatFolders = true;
        options.overrides.push_back(photoCropPickerProvider.overrideWithValue(std::shared_ptr<PhotoCropPicker>(std::make_shared<SquarePhotoPicker>())));
        auto app = std::make_unique<AppUnderTest>(std::move(options));
        // An EXPECT, because ASSERT macros can't be used in a function that returns a value. A
        // failed sign-in is recorded and the app is still returned.
        EXPECT_TRUE(app->signIn(user.email, kPassword));
        return app;
    }

    // Must stay above backend: members are initialised in the order of declaration, and the
    // backend's options copy this pointer.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
};

// May be null, so callers that can run early check it before use.
std::shared_ptr<ChatRepository> repositoryOf(AppUnderTest& app) {
    return app.container().read(chatRepositoryProvider);
}

// Answers a copy of the room, or nothing both when there is no repository and when the room isn't
// known yet. That lets a wait poll it from the moment of sign-in.
std::optional<ChatRoom> roomOf(AppUnderTest& app, qint64 roomId) {
    const std::shared_ptr<ChatRepository> repository = repositoryOf(app);
    if (!repository) {
        return std::nullopt;
    }
    for (const ChatRoom& room : repository->rooms()) {
        if (room.id == roomId) {
            return room;
        }
    }
    return std::nullopt;
}

// The system lines of the room as the app has stored them, in the app's words.
QStringList systemLines(AppUnderTest& app, qint64 roomId) {
    // Returns an empty list while the repository or the room is absent, so a wait on the number of
    // lines simply goes on polling.
    const std::shared_ptr<ChatRepository> repository = repositoryOf(app);
    const std::optional<ChatRoom> room = roomOf(app, roomId);
    QStringList lines;
    if (!repository || !room) {
        return lines;
    }
    bool done = false;
    QList<ChatMessage> messages;
    // The coroutine takes what it needs as parameters, not as captures. The lambda is a temporary
    // that dies at the end of this statement, while parameters are kept in the coroutine's own
    // frame across the suspension.
    [](std::shared_ptr<ChatRepository> repository, qint64 roomId, QList<ChatMessage>* out, bool* done) -> QCoro::Task<> {
        *out = co_await repository->loadMessages(roomId, 100);
        *done = true;
    }(repository, roomId, &messages, &done);
    // Turns the asynchronous load into a plain call: messages is read only after the coroutine has
    // set done.
    waitUntil([&] { return done; });
    // The words are built in English whatever language the app runs in, so expected texts can be
    // written out in the tests.
    const AppLocalizationsEn english;
    for (const ChatMessage& message : messages) {
        if (message.kind == MessageKind::system && message.system) {
            // The reader's own id is passed along, so one stored line reads differently for each
            // person: "Ann removed Cy" for Bo, "Ann removed You" for Cy.
            lines << systemLineText(english, *room, *message.system, repository->userId());
        }
    }
    return lines;
}

// The system lines the open chat room shows, top to bottom.
QStringList roomSystemTexts(AppUnderTest& app) {
    QStringList texts;
    // Looks the screen up anew on each call and answers an empty list while no chat room is open,
    // so it can be polled right after navigation.
    auto* room = qobject_cast<ChatRoomScreen*>(app.shown(u"ChatRoomScreen"_s));
    if (!room) {
        return texts;
    }
    const MessageListModel* model = room->messageModel();
    // Reads the rows of the model instead of painted text, so lines scrolled out of view count
    // too.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->itemAt(row)->kind == MessageRow::Kind::systemLine) {
            texts << model->itemAt(row)->systemText;
        }
    }
    return texts;
}

// Sends a real mouse click to the centre of the widget with this key. A missing widget fails the
// test but ends only this helper; the calling test runs on.
void tap(AppUnderTest& app, const QString& key) {
    QWidget* target = app.shown(key);
    ASSERT_NE(target, nullptr) << key.toStdString();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    app.settle();
}

void longPress(AppUnderTest& app, const QString& key) {
    QWidget* target = app.shown(key);
    ASSERT_NE(target, nullptr) << key.toStdString();
    // Asks for the context menu directly instead of holding the button for some time. The event
    // needs the centre twice, in the widget's coordinates and in the screen's.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, target->rect().center(), target->mapToGlobal(target->rect().center()), Qt::NoModifier);
    // sendEvent delivers before it returns, so an event on the stack is fine here; a posted one
    // would have to live on the heap.
    QApplication::sendEvent(target, &menu);
    app.settle();
}

// The key of a person's row: id 12 gives "person-12".
QString person(qint64 id) {
    return u"person-"_s + QString::number(id);
}

// Creates a group through the new group page; answers its room id.
qint64 createGroup(AppUnderTest& app, const QList<qint64>& memberIds, const QString& name, bool photo, const QString& shotPrefix = {}) {
    app.router().go(u"/home/chats/new-group"_s);
    // The rows arrive some time after navigation. The first member stands for the whole list, so
    // memberIds must not be empty.
    EXPECT_TRUE(app.waitFor([&] { return app.shown(person(memberIds.first())) != nullptr; }));
    for (const qint64 id : memberIds) {
        tap(app, person(id));
    }
    if (!shotPrefix.isEmpty()) {
        app.screenshot(shotPrefix + u"-people"_s);
    }
    EXPECT_TRUE(app.click(u"nextStep"_s));
    if (photo) {
        tap(app, u"groupPhoto"_s);
        // The photo is picked in a coroutine, so the page moves on only when the button reports
        // that it has one.
        EXPECT_TRUE(app.waitFor([&] { return app.shown<GroupPhotoButton>(u"groupPhoto"_s)->hasPhoto(); }));
    }
    // Typed as a paste: key clicks know only Latin letters.
    auto* field = app.shown<QLineEdit>(u"groupName"_s);
    // insert adds to what is already there, so the field is cleared first to leave exactly name.
    field->clear();
    field->insert(name);
    app.settle();
    if (!shotPrefix.isEmpty()) {
        app.screenshot(shotPrefix + u"-name"_s);
    }
    EXPECT_TRUE(app.click(u"createGroup"_s));
    // Creating ends with the app moving to the new room, and the address of that room is the only
    // place the id is taken from.
    EXPECT_TRUE(app.waitFor([&] { return app.location().startsWith(u"/home/chats/room?id="_s); }));
    // Takes what follows the first "=": "/home/chats/room?id=42" gives 42. With no "=" in the
    // location the text is empty and the result is 0, which is why the tests assert an id above 0.
    return app.location().section(u'=', 1).toLongLong();
}

} // namespace

// Three apps run side by side: Ann makes each change through her pages, then Bo's and Cy's apps
// are checked for what reached them, first in their stored data and then on screen.
TEST(Groups, ThreePeopleOneCreatesRenamesAndRemovesTheOthersSeeItAndTheRemovedOneHasLeft) {
    People people;
    const testbackend::SeededUser ann = people.add(u"Ann"_s);
    const QList<testbackend::SeededUser> friends = people.addFriendsOf(ann, {u"Bo"_s, u"Cy"_s});
    const testbackend::SeededUser& bo = friends.at(0);
    const testbackend::SeededUser& cy = friends.at(1);
    // Bo and Cy sign in before the group exists, so their apps have to learn of it while running.
    auto annApp = people.signIn(ann);
    auto boApp = people.signIn(bo);
    auto cyApp = people.signIn(cy);

    const qint64 roomId = createGroup(*annApp, {bo.id, cy.id}, u"Trail"_s, false);
    ASSERT_GT(roomId, 0);
    for (AppUnderTest* app : {boApp.get(), cyApp.get()}) {
        // Waiting for the room comes first, because the next line dereferences the optional.
        ASSERT_TRUE(app->waitFor([&] { return roomOf(*app, roomId).has_value(); }));
        EXPECT_EQ(roomOf(*app, roomId)->name, u"Trail"_s);
    }

    annApp->router().go(u"/home/chats/group?id="_s + QString::number(roomId));
    ASSERT_TRUE(annApp->waitFor([&] { return annApp->shown(u"renameGroup"_s) != nullptr; }));
    tap(*annApp, u"renameGroup"_s);
    annApp->type(u"renameField"_s, u"Summit"_s);
    ASSERT_TRUE(annApp->click(u"saveName"_s));
    ASSERT_TRUE(annApp->waitFor([&] { return annApp->shown<ThemedText>(u"groupTitle"_s)->text() == u"Summit"_s; }));

    // The long press on Cy's row brings up the entry for removing, and a confirmation follows.
    // Only when the row has gone is the removal taken as done.
    longPress(*annApp, u"member-"_s + QString::number(cy.id));
    tap(*annApp, u"removeMember"_s);
    ASSERT_TRUE(annApp->click(u"confirm"_s));
    ASSERT_TRUE(annApp->waitFor([&] { return annApp->shown(u"member-"_s + QString::number(cy.id)) == nullptr; }));

    // The one who stays sees the new name and both changes as lines of the room.
    ASSERT_TRUE(boApp->waitFor([&] { return systemLines(*boApp, roomId).size() == 3; }));
    // One line for each of Ann's three steps, in the order she took them. The comparison covers
    // order and wording, where the wait above covered only the number.
    EXPECT_EQ(systemLines(*boApp, roomId),
              (QStringList{u"Ann created the group"_s, u"Ann renamed the group"_s, u"Ann removed Cy"_s}));
    EXPECT_EQ(roomOf(*boApp, roomId)->name, u"Summit"_s);
    // And so does the room itself.
    boApp->router().go(u"/home/chats/room?id="_s + QString::number(roomId));
    ASSERT_TRUE(boApp->waitFor([&] { return roomSystemTexts(*boApp).size() == 3; }));
    EXPECT_EQ(roomSystemTexts(*boApp), (QStringList{u"Ann created the group"_s, u"Ann renamed the group"_s, u"Ann removed Cy"_s}));
    boApp->router().go(u"/home/chats/group?id="_s + QString::number(roomId));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown<ThemedText>(u"memberCount"_s) != nullptr; }));
    EXPECT_EQ(boApp->shown<ThemedText>(u"groupTitle"_s)->text(), u"Summit"_s);
    // Three people less Cy leaves Ann and Bo.
    EXPECT_EQ(boApp->shown<ThemedText>(u"memberCount"_s)->text(), u"2 members"_s);

    // The removed one keeps the room, which says they have left.
    ASSERT_TRUE(cyApp->waitFor([&] { return roomOf(*cyApp, roomId) && roomOf(*cyApp, roomId)->isLeftGroup(); }));
    // Only the last line is compared: the removal is the latest change, told from Cy's side.
    EXPECT_EQ(systemLines(*cyApp, roomId).last(), u"Ann removed You"_s);
    cyApp->router().go(u"/home/chats/room?id="_s + QString::number(roomId));
    ASSERT_TRUE(cyApp->waitFor([&] { return cyApp->shown(u"leftGroup"_s) != nullptr; }));
    EXPECT_EQ(cyApp->shown<ThemedText>(u"leftGroup"_s)->text(), u"You are no longer in this group"_s);
    EXPECT_EQ(roomSystemTexts(*cyApp).last(), u"Ann removed You"_s);
    cyApp->router().go(u"/home/chats/group?id="_s + QString::number(roomId));
    ASSERT_TRUE(cyApp->waitFor([&] { return cyApp->shown(u"leftNote"_s) != nullptr; }));
    EXPECT_EQ(cyApp->shown<ThemedText>(u"leftNote"_s)->text(), u"You are no longer in this group"_s);
    // Someone already out of the group is offered removal of the chat, not leaving. The wait for
    // the note above makes sure the page is built before an absent button is checked.
    EXPECT_EQ(cyApp->shown(u"leaveGroup"_s), nullptr);
    EXPECT_NE(cyApp->shown(u"removeChat"_s), nullptr);
}

// Runs one app only. A row that can't be opened must leave the sheet working, which is shown by
// opening another chat from the same sheet afterwards.
TEST(Groups, TheNewConversationSheetOpensAChatWithAFriendAndTellsOfADeletedAccount) {
    People people;
    const testbackend::SeededUser ann = people.add(u"Ann"_s);
    const QList<testbackend::SeededUser> friends = people.addFriendsOf(ann, {u"Bo"_s, u"Gone"_s});
    const testbackend::SeededUser& bo = friends.at(0);
    const testbackend::SeededUser& gone = friends.at(1);
    auto app = people.signIn(ann);

    ASSERT_TRUE(app->click(u"newChat"_s));
    ASSERT_TRUE(app->waitFor([&] { return app->shown(u"newChat-"_s + QString::number(bo.id)) != nullptr; }));
    EXPECT_NE(app->shown(u"newGroup"_s), nullptr);
    EXPECT_NE(app->shown(u"findPeople"_s), nullptr);
    EXPECT_EQ(app->shown<ThemedText>(u"newConversationTitle"_s)->text(), u"New conversation"_s);

    // The account goes only after the sheet has listed its people, so the row is still there to
    // tap and the refusal comes from the backend.
    people.backend.accounts().deleteAccount(gone.id);
    tap(*app, u"newChat-"_s + QString::number(gone.id));
    // The message is looked for in the host belonging to the chats tab, the page from which the
    // sheet was opened.
    SnackBarHost* snacks = SnackBarHost::find(app->shown(u"ChatsTabScreen"_s));
    ASSERT_NE(snacks, nullptr);
    ASSERT_TRUE(app->waitFor([&] { return snacks->currentText() == u"This person deleted their account"_s; }));
    EXPECT_EQ(snacks->currentTone(), SnackBarHost::Tone::error);
    // The sheet stays, every row usable again.
    EXPECT_NE(ModalSheet::current(&app->window()), nullptr);
    EXPECT_FALSE(app->container().read(chatRepositoryProvider) == nullptr);

    // The second tap uses the sheet that was left open; nothing reopens it in between.
    tap(*app, u"newChat-"_s + QString::number(bo.id));
    ASSERT_TRUE(app->waitFor([&] { return app->location().startsWith(u"/home/chats/room?id="_s); }));
    app->settle();
    // Checked after settling, so that a sheet still on its way out has been dealt with.
    EXPECT_EQ(ModalSheet::current(&app->window()), nullptr);
}

TEST(Groups, PicturesOfTheNewGroupPagesAndTheGroupPageInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            // Declared inside the loop, so each of the four passes gets a fresh backend and can
            // seed the same names and addresses again.
            People people;
            const testbackend::SeededUser ann = people.add(u"Ann"_s);
            QList<qint64> friends;
            for (const testbackend::SeededUser& user : people.addFriendsOf(ann, {u"Bolor"_s, u"Chimeg"_s, u"Dulmaa"_s, u"Enkh"_s})) {
                friends << user.id;
            }
            auto app = people.signIn(ann, dark, mongolian);
            // Part of each file name, from "light-en" to "dark-mn", so the passes don't overwrite
            // each other's pictures.
            const QString look = (dark ? u"dark-"_s : u"light-"_s) + (mongolian ? u"mn"_s : u"en"_s);
            // Picks Bolor, Dulmaa and Enkh and leaves Chimeg out, so the picture of the people
            // page has both chosen and unchosen rows.
            const qint64 roomId = createGroup(*app, {friends.at(0), friends.at(2), friends.at(3)},
                                              mongolian ? u"Аялагчид"_s : u"Trail crew"_s, true, u"groups-new-"_s + look);
            ASSERT_GT(roomId, 0);
            // The role is set in the backend's data, not through the page, and the system line
            // posted next carries the change to the room's sockets.
            people.backend.chatRooms().setRole(roomId, friends.at(0), u"ADMIN"_s);
            people.backend.chatSockets().postSystemLine(roomId, ann.id, u"admin"_s, {friends.at(0)});
            app->router().go(u"/home/chats/group?id="_s + QString::number(roomId));
            ASSERT_TRUE(app->waitFor([&] {
                // Waits for both the role mark and the photo's remove button, so the picture isn't
                // taken of a half-filled page.
                return app->shown(u"role-"_s + QString::number(friends.at(0))) != nullptr && app->shown(u"removePhoto"_s) != nullptr;
            }));
            const QString shot = app->screenshot(u"groups-info-"_s + look);
            EXPECT_TRUE(QFile::exists(shot)) << shot.toStdString();
        }
    }
}
