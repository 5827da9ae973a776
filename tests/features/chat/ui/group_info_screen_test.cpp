/*
 * Drives the group info page through taps and long presses and checks the outcome on up to three
 * sides: what the page shows, what the phone has stored, and what the test backend holds or was
 * sent. A test makes its room first, then opens the page, then acts on widgets found by their key.
 * Changes by other people are put into the backend's rooms and then announced with a system line.
 * Since answers arrive later, a test waits for a visible sign of the change before it checks the
 * rest.
 */
#include "core/ui/person_tile.h"
#include "core/ui/settings_switch.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/add_members_screen.h"
#include "features/chat/ui/group_info_parts.h"
#include "features/chat/ui/group_info_screen.h"
#include "features/chat/ui/group_screens_fixture.h"
#include "features/people/report_sheet.h"
#include "support/log_capture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// The helpers work on the host window, so a test calls openInfo, or open, before it uses them.
class GroupInfoScreenTest : public GroupScreensFixture {
protected:
    // Waits for the room to load, so that a test can read the page at once. On a timeout the
    // failure is recorded and the screen is still returned.
    GroupInfoScreen* openInfo(qint64 roomId, bool mongolian = false) {
        open(mongolian);
        GroupInfoScreen* screen = show<GroupInfoScreen>(roomId);
        EXPECT_TRUE(until([&] { return screen->room().has_value(); }));
        return screen;
    }

    QString text(const QString& key) {
        auto* label = find<ThemedText>(key);
        return label ? label->text() : u"<none>"_s;
    }
    // False both for a widget that doesn't exist and for one hidden by itself or by a parent
    // inside the window, so tests needn't know which way the page leaves something out.
    bool shows(const QString& key) {
        QWidget* widget = find(key);
        return widget && widget->isVisibleTo(&host->window());
    }
    // The keys of the rows of the sheet open now.
    QStringList sheetKeys() {
        QStringList keys;
        // The result follows this fixed order, not the order on the sheet, and a row with another
        // key goes unnoticed.
        for (const QString key : {u"makeAdmin"_s, u"unmakeAdmin"_s, u"removeMember"_s}) {
            if (host->sheet()->findChild<QWidget*>(key)) {
                keys << key;
            }
        }
        return keys;
    }
    // Sends the context menu event straight to the row instead of holding the button down for real
    // time. A missing row ends only this helper, not the test that called it.
    void longPress(const QString& key) {
        QWidget* row = find(key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        QContextMenuEvent menu(QContextMenuEvent::Mouse, row->rect().center(), row->mapToGlobal(row->rect().center()), Qt::NoModifier);
        QApplication::sendEvent(row, &menu);
        host->settle();
    }
    // Ends the sheet with no choice made. A sheet must be open, as the result of current is used
    // unchecked.
    void closeSheet() {
        ModalSheet::current(&host->window())->finish(std::nullopt);
        host->settle();
    }
    // The add members page pushed over the window, while it shows.
    AddMembersScreen* shownAddMembersPage() {
        for (AddMembersScreen* page : host->window().findChildren<AddMembersScreen*>()) {
            // Visibility decides, not existence: a page that was closed can still be a child of
            // the window.
            if (page->isVisible()) {
                return page;
            }
        }
        return nullptr;
    }
    // The outcome of the wait is dropped on purpose of the return value: after a timeout this
    // gives null, and callers assert on that.
    AddMembersScreen* addMembersPage() {
        until([&] { return shownAddMembersPage() != nullptr; });
        return shownAddMembersPage();
    }
    // Looks for the key only inside the page, so a widget with the same key elsewhere in the
    // window isn't hit.
    void tapOnPage(QWidget* page, const QString& key) {
        QWidget* target = page->findChild<QWidget*>(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        host->settle();
    }
    // Asks the host for the sheet on each tap. That lets a test tap a row and then "confirm" in
    // the dialog that follows, without keeping a pointer to a sheet that has gone.
    void tapInSheet(const QString& key) {
        QWidget* target = host->sheet()->findChild<QWidget*>(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        host->settle();
    }
    // The body of the latest PATCH for the room. With none sent it is an empty object, whose
    // values are undefined rather than null, so an isNull check on a field passes only if null was
    // really sent.
    QJsonObject lastPatch(qint64 roomId) {
        QJsonObject body;
        for (const auto& request : backend.received(u"/v1/chats/"_s + QString::number(roomId))) {
            if (request.method == u"PATCH"_s) {
                body = request.json();
            }
        }
        return body;
    }
    QString memberKey(qint64 id) { return u"member-"_s + QString::number(id); }
    // Gives "-" for someone without a role in the room, so a comparison fails with a readable
    // value.
    QString roleOnServer(qint64 roomId, qint64 userId) { return backend.chatRooms().roleOf(roomId, userId).value_or(u"-"_s); }
    int requests(const QString& method, const QString& path) {
        int count = 0;
        for (const auto& request : backend.received(path)) {
            count += request.method == method;
        }
        return count;
    }
};

} // namespace

// Goes through both role changes as the owner: the first is confirmed and reaches the server, the
// second is cancelled and must leave the role alone.
TEST_F(GroupInfoScreenTest, TheOwnerSeesTheGroupAndMakesAndUnmakesAnAdmin) {
    const qint64 roomId = makeGroup();
    GroupInfoScreen* screen = openInfo(roomId);
    EXPECT_EQ(text(u"groupInfoTitle"_s), u"Group info"_s);
    EXPECT_EQ(text(u"groupTitle"_s), u"Hikers"_s);
    EXPECT_EQ(text(u"memberCount"_s), u"3 members"_s);
    EXPECT_TRUE(shows(u"renameGroup"_s));
    EXPECT_TRUE(shows(u"changePhoto"_s));
    EXPECT_FALSE(shows(u"removePhoto"_s));
    EXPECT_TRUE(shows(u"muteTile"_s));
    EXPECT_EQ(text(u"muteStatus"_s), u"Notifications on"_s);
    EXPECT_TRUE(shows(u"addMembers"_s));
    EXPECT_TRUE(shows(u"leaveGroup"_s));
    EXPECT_TRUE(shows(u"reportGroup"_s));
    EXPECT_FALSE(shows(u"leftNote"_s));
    EXPECT_EQ(find<PersonTile>(memberKey(me.id))->titleLabel()->text(), u"You"_s);
    EXPECT_EQ(find<PersonTile>(memberKey(peer.id))->titleLabel()->text(), u"Bo"_s);
    EXPECT_EQ(find<RoleBadge>(u"role-"_s + QString::number(me.id))->text(), u"Owner"_s);
    // Only the owner and admins carry a badge; a plain member has no such widget at all. The wait
    // further down uses this, taking the badge's appearance as the sign that the change went
    // through.
    EXPECT_EQ(find(u"role-"_s + QString::number(peer.id)), nullptr);

    // Nobody acts on himself: no sheet.
    longPress(memberKey(me.id));
    EXPECT_EQ(ModalSheet::current(&host->window()), nullptr);

    longPress(memberKey(peer.id));
    EXPECT_EQ(sheetKeys(), (QStringList{u"makeAdmin"_s, u"removeMember"_s}));
    tapInSheet(u"makeAdmin"_s);
    EXPECT_EQ(host->sheet()->findChild<ThemedText*>(u"dialogText"_s)->text(), u"Make Bo an admin?"_s);
    tapInSheet(u"confirm"_s);
    ASSERT_TRUE(until([&] { return find(u"role-"_s + QString::number(peer.id)) != nullptr; }));
    EXPECT_EQ(roleOnServer(roomId, peer.id), u"ADMIN"_s);
    EXPECT_EQ(find<RoleBadge>(u"role-"_s + QString::number(peer.id))->text(), u"Admin"_s);
    EXPECT_FALSE(screen->isBusy());

    // The same long press now offers the opposite role change, since the sheet follows the
    // member's current role.
    longPress(memberKey(peer.id));
    EXPECT_EQ(sheetKeys(), (QStringList{u"unmakeAdmin"_s, u"removeMember"_s}));
    tapInSheet(u"unmakeAdmin"_s);
    EXPECT_EQ(host->sheet()->findChild<ThemedText*>(u"dialogText"_s)->text(), u"Remove Bo as admin?"_s);
    // "Cancel" changes nothing.
    tapInSheet(u"cancel"_s);
    host->settle();
    EXPECT_EQ(roleOnServer(roomId, peer.id), u"ADMIN"_s);
}

TEST_F(GroupInfoScreenTest, AnAdminActsOnlyOnPlainMembersAndAPlainMemberOnNobody) {
    // Cy owns this group, and the next two lines make me and Di admins, which leaves Bo as the
    // only plain member. That covers each kind of target an admin can meet.
    const qint64 roomId = backend.chatRooms().createGroup(u"Club"_s, cy.id, {me.id, peer.id, di.id});
    backend.chatRooms().setRole(roomId, me.id, u"ADMIN"_s);
    backend.chatRooms().setRole(roomId, di.id, u"ADMIN"_s);
    backend.chatSockets().postSystemLine(roomId, cy.id, u"created"_s, {});
    connectAndSync();
    openInfo(roomId);
    EXPECT_TRUE(shows(u"renameGroup"_s));
    // Myself, the owner and a fellow admin: none of them opens a sheet for an admin.
    for (const qint64 id : {me.id, cy.id, di.id}) {
        longPress(memberKey(id));
        EXPECT_EQ(ModalSheet::current(&host->window()), nullptr) << id;
    }
    longPress(memberKey(peer.id));
    EXPECT_EQ(sheetKeys(), (QStringList{u"makeAdmin"_s, u"removeMember"_s}));
    closeSheet();

    // Demoted by the owner: the page follows the stored room.
    backend.chatRooms().setRole(roomId, me.id, u"MEMBER"_s);
    // The role is already changed in the backend when this line announces it. The page is still
    // open and must drop the admin's buttons without being opened again.
    backend.chatSockets().postSystemLine(roomId, cy.id, u"unadmin"_s, {me.id});
    ASSERT_TRUE(until([&] { return !shows(u"renameGroup"_s); }));
    EXPECT_FALSE(shows(u"changePhoto"_s));
    longPress(memberKey(peer.id));
    EXPECT_EQ(ModalSheet::current(&host->window()), nullptr);
    // A plain member still adds people.
    ASSERT_TRUE(shows(u"addMembers"_s));
    host->tap(u"addMembers"_s);
    auto* page = addMembersPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<ThemedText*>()->text(), u"Add members"_s);
    // A page over the whole window, not a sheet; going back closes it and adds nobody.
    EXPECT_EQ(ModalSheet::current(&host->window()), nullptr);
    EXPECT_EQ(page->geometry(), page->parentWidget()->rect());
    // Counted before going back and compared afterwards, so the check holds whatever was sent
    // earlier.
    const int before = requests(u"POST"_s, u"/v1/chats/"_s + QString::number(roomId) + u"/members"_s);
    tapOnPage(page, u"back"_s);
    ASSERT_TRUE(until([&] { return shownAddMembersPage() == nullptr; }));
    EXPECT_EQ(requests(u"POST"_s, u"/v1/chats/"_s + QString::number(roomId) + u"/members"_s), before);
    // The button must work again after a page that was left without a choice.
    EXPECT_TRUE(find(u"addMembers"_s)->isEnabled());
}

TEST_F(GroupInfoScreenTest, RenamingSendsOnlyANewNonEmptyName) {
    const qint64 roomId = makeGroup();
    openInfo(roomId);
    // Opens the sheet, checks that the field starts with the stored name, then replaces it.
    // Without the clear, the typed text would mix with the name already there.
    const auto rename = [&](const QString& typed) {
        host->tap(u"renameGroup"_s);
        auto* field = host->sheet()->findChild<QLineEdit*>(u"renameField"_s);
        EXPECT_EQ(field->text(), storedRoom(roomId)->name.value_or(QString()));
        field->clear();
        QTest::keyClicks(field, typed);
        tapInSheet(u"saveName"_s);
    };
    // Blank once trimmed, so nothing is sent. The next one trims to "Hikers", the name the group
    // already has, and is dropped as well.
    rename(u"   "_s);
    rename(u"  Hikers "_s);
    host->settle();
    EXPECT_EQ(requests(u"PATCH"_s, u"/v1/chats/"_s + QString::number(roomId)), 0);

    rename(u"  Summit team "_s);
    ASSERT_TRUE(until([&] { return text(u"groupTitle"_s) == u"Summit team"_s; }));
    // One request in total: the two earlier attempts added none, and the spaces around "Summit
    // team" are gone from the title.
    EXPECT_EQ(requests(u"PATCH"_s, u"/v1/chats/"_s + QString::number(roomId)), 1);
    const testbackend::StoredChatMessage line = backend.chatRooms().allMessages(roomId).last();
    EXPECT_EQ(line.system.value(u"type"_s).toString(), u"renamed"_s);
}

TEST_F(GroupInfoScreenTest, AChosenPhotoIsUploadedThenSetAndAFailedUploadChangesNothing) {
    const qint64 roomId = makeGroup();
    openInfo(roomId);
    picker->photo = FakeCropPicker::square(64, Qt::darkGreen);
    // Set before the tap so that it meets the first upload. The second attempt below goes through.
    backend.failNext(testbackend::Fault::failing(u"/v1/media"_s, 503, u"UNAVAILABLE"_s));
    host->tap(u"changePhoto"_s);
    // The snack bar text marks the end of the failed attempt. Counting the PATCH requests earlier
    // could give 0 just because nothing had happened yet.
    ASSERT_TRUE(until([&] { return !host->snacks().currentText().isEmpty(); }));
    EXPECT_EQ(picker->titles, QStringList{u"Crop photo"_s});
    EXPECT_EQ(requests(u"PATCH"_s, u"/v1/chats/"_s + QString::number(roomId)), 0);
    EXPECT_FALSE(shows(u"removePhoto"_s));

    host->tap(u"changePhoto"_s);
    ASSERT_TRUE(until([&] { return shows(u"removePhoto"_s); }));
    const QString mediaId = lastPatch(roomId).value(u"avatarId"_s).toString();
    EXPECT_FALSE(mediaId.isEmpty());
    // The id sent in the PATCH is also the one stored on the phone, which ties the upload, the
    // request and the saved room together.
    EXPECT_EQ(storedRoom(roomId)->avatar->id, mediaId);

    // Removing the photo asks nothing and sends null.
    host->tap(u"removePhoto"_s);
    ASSERT_TRUE(until([&] { return !shows(u"removePhoto"_s); }));
    // An explicit null, not a missing field: a body without avatarId would give an undefined value
    // and fail here.
    EXPECT_TRUE(lastPatch(roomId).value(u"avatarId"_s).isNull());
    // One for setting the photo and one for removing it; the failed upload never got as far as a
    // PATCH.
    EXPECT_EQ(requests(u"PATCH"_s, u"/v1/chats/"_s + QString::number(roomId)), 2);
}

TEST_F(GroupInfoScreenTest, ARemovedMemberGoesAndALeftGroupCanBeRemovedFromTheChats) {
    const qint64 roomId = makeGroup();
    openInfo(roomId);
    longPress(memberKey(cy.id));
    tapInSheet(u"removeMember"_s);
    EXPECT_EQ(host->sheet()->findChild<ThemedText*>(u"dialogText"_s)->text(), u"Remove Cy from the group?"_s);
    tapInSheet(u"confirm"_s);
    ASSERT_TRUE(until([&] { return find(memberKey(cy.id)) == nullptr; }));
    EXPECT_EQ(text(u"memberCount"_s), u"2 members"_s);

    // Someone else removes me: the page turns into the left group's.
    backend.chatRooms().setRole(roomId, peer.id, u"OWNER"_s);
    backend.chatRooms().removeMember(roomId, me.id);
    backend.chatSockets().postSystemLine(roomId, peer.id, u"removed"_s, {me.id}, {me.id});
    ASSERT_TRUE(until([&] { return shows(u"leftNote"_s); }));
    EXPECT_EQ(text(u"leftNote"_s), u"You are no longer in this group"_s);
    EXPECT_TRUE(shows(u"removeChat"_s));
    EXPECT_FALSE(shows(u"leaveGroup"_s));
    EXPECT_FALSE(shows(u"muteTile"_s));
    EXPECT_FALSE(shows(u"addMembers"_s));
    EXPECT_FALSE(shows(u"memberCount"_s));
    EXPECT_FALSE(shows(u"renameGroup"_s));
    // The one left to name in a report: the new owner.
    EXPECT_TRUE(shows(u"reportGroup"_s));

    host->tap(u"removeChat"_s);
    EXPECT_EQ(host->sheet()->findChild<ThemedText*>(u"dialogText"_s)->text(),
              u"Remove this group from your chats? Its messages on this phone go too."_s);
    tapInSheet(u"confirm"_s);
    // Going to the chats is the last visible step, so the stored rooms and messages are checked
    // only after it.
    ASSERT_TRUE(until([&] { return locations.contains(u"/home/chats"_s); }));
    EXPECT_FALSE(std::any_of(repository->rooms().begin(), repository->rooms().end(), [&](const ChatRoom& r) { return r.id == roomId; }));
    EXPECT_TRUE(runTask(store->loadMessages(roomId, 100)).isEmpty());
}

TEST_F(GroupInfoScreenTest, LeavingAsksFirstDropsTheUnsentMessagesAndKeepsTheSentOnes) {
    const qint64 roomId = makeGroup();
    runTask(repository->sendMessage(roomId, u"see you"_s, {}));
    // The first message must be out before the pause below, or it would stay pending too and count
    // as unsent.
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty(); }));
    repository->pause();
    runTask(repository->sendMessage(roomId, u"not yet sent"_s, {}));
    // Makes sure there is an unsent message to drop; otherwise the empty list after leaving would
    // prove nothing.
    ASSERT_EQ(pending().size(), 1);
    openInfo(roomId);

    host->tap(u"leaveGroup"_s);
    EXPECT_EQ(host->sheet()->findChild<ThemedText*>(u"dialogText"_s)->text(), u"Leave this group? The messages on this phone stay."_s);
    tapInSheet(u"confirm"_s);
    ASSERT_TRUE(until([&] { return locations.contains(u"/home/chats"_s); }));
    EXPECT_FALSE(backend.chatRooms().isMember(roomId, me.id));
    EXPECT_TRUE(pending().isEmpty());
    QStringList kept;
    for (const ChatMessage& message : runTask(store->loadMessages(roomId, 100))) {
        // Messages without text become empty strings, and the check below asks only whether the
        // sent text is among them.
        kept << message.text.value_or(QString());
    }
    EXPECT_TRUE(kept.contains(u"see you"_s));
    // Leaving keeps the room on the phone, marked as left, unlike "removeChat", which takes it
    // away with its messages.
    EXPECT_TRUE(storedRoom(roomId)->isLeftGroup());
}

TEST_F(GroupInfoScreenTest, MutingThroughTheSheetAndUnmutingAgain) {
    const qint64 roomId = makeGroup();
    openInfo(roomId);
    host->tap(u"muteTile"_s);
    // Not muted yet, so the sheet has no row for unmuting.
    EXPECT_FALSE(host->sheet()->findChild<QWidget*>(u"unmute"_s));
    tapInSheet(u"mute8h"_s);
    const QString end = time->now().addSecs(8 * 3600).toLocalTime().toString(u"HH:mm"_s);
    // The status adds the date when the mute ends on another day: eight hours from 10:00 gives
    // "18:00", but from 20:00 it gives the next day's date and "04:00". Both forms are accepted,
    // so the test doesn't depend on the hour.
    const QString endOtherDay = time->now().addSecs(8 * 3600).toLocalTime().toString(u"MM.dd HH:mm"_s);
    ASSERT_TRUE(until([&] { return text(u"muteStatus"_s).startsWith(u"Muted until "_s); }));
    EXPECT_TRUE(text(u"muteStatus"_s) == u"Muted until "_s + end || text(u"muteStatus"_s) == u"Muted until "_s + endOtherDay);
    // The switch stands for notifications being on, so it is false while the group is muted.
    EXPECT_FALSE(find<SettingsSwitch>(u"muteSwitch"_s)->value());
    // The request carries the chosen length, not the end time computed on the phone.
    EXPECT_EQ(backend.received(u"/v1/chats/"_s + QString::number(roomId) + u"/mute"_s).last().json().value(u"until"_s).toString(), u"8h"_s);

    // The switch opens the same sheet, now with "Unmute".
    host->tap(u"muteSwitch"_s);
    tapInSheet(u"unmute"_s);
    ASSERT_TRUE(until([&] { return text(u"muteStatus"_s) == u"Notifications on"_s; }));
    // Unmuting sends until as null; leaving the field out would not pass.
    EXPECT_TRUE(backend.received(u"/v1/chats/"_s + QString::number(roomId) + u"/mute"_s).last().json().value(u"until"_s).isNull());
    EXPECT_TRUE(find<SettingsSwitch>(u"muteSwitch"_s)->value());
}

TEST_F(GroupInfoScreenTest, AddingMembersSendsTheChosenAndTellsWhenTheServerRefusesTooMany) {
    const qint64 roomId = makeGroup();
    openInfo(roomId);
    host->tap(u"addMembers"_s);
    auto* page = addMembersPage();
    ASSERT_NE(page, nullptr);
    // Waiting for Di's row shows that the list has loaded. Only then does the absence of Cy's row
    // mean that members are left out.
    ASSERT_TRUE(until([&] { return page->findChild<QWidget*>(u"person-"_s + QString::number(di.id)) != nullptr; }));
    // People already in the group are not offered.
    EXPECT_EQ(page->findChild<QWidget*>(u"person-"_s + QString::number(cy.id)), nullptr);
    EXPECT_FALSE(page->findChild<QPushButton*>(u"addChosen"_s)->isEnabled());
    // The server's refusal is set up here because a single chosen person is far below the page's
    // own limit and would otherwise be accepted.
    backend.failNext(testbackend::Fault::failing(u"/v1/chats/"_s + QString::number(roomId) + u"/members"_s, 400, u"INVALID_GROUP"_s));
    tapOnPage(page, u"person-"_s + QString::number(di.id));
    tapOnPage(page, u"addChosen"_s);
    ASSERT_TRUE(until([&] { return !host->snacks().currentText().isEmpty(); }));
    EXPECT_EQ(host->snacks().currentText(), u"You can add at most 100 people at a time"_s);
    EXPECT_FALSE(backend.chatRooms().isMember(roomId, di.id));

    EXPECT_TRUE(find(u"addMembers"_s)->isEnabled());
    // The first page has to be gone before the button is tapped again, or addMembersPage could
    // return the old one.
    ASSERT_TRUE(until([&] { return shownAddMembersPage() == nullptr; }));
    host->tap(u"addMembers"_s);
    page = addMembersPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(until([&] { return page->findChild<QWidget*>(u"person-"_s + QString::number(di.id)) != nullptr; }));
    tapOnPage(page, u"person-"_s + QString::number(di.id));
    tapOnPage(page, u"addChosen"_s);
    ASSERT_TRUE(until([&] { return find(memberKey(di.id)) != nullptr; }));
    // Three members before and Di added makes four. The refused attempt left no trace in the
    // count.
    EXPECT_EQ(text(u"memberCount"_s), u"4 members"_s);
    EXPECT_EQ(backend.chatRooms().allMessages(roomId).last().system.value(u"type"_s).toString(), u"added"_s);
}

TEST_F(GroupInfoScreenTest, AddMembersRefusesMoreThanTheLimitAndOffersThoseWhoLeft) {
    const qint64 roomId = makeGroup();
    open();
    // Cy, who is in the group, is not among the existing members given: one who left.
    ASSERT_TRUE(storedRoom(roomId).has_value());
    // Each pass opens a new page with its own limit. With limit 0, choosing Cy is already one too
    // many; with limit 1, Cy alone is fine and Di as the second goes over.
    for (const auto& [limit, line] : QList<std::pair<int, QString>>{{0, u"A group has at most 200 members"_s},
                                                                    {1, u"You can add at most 1 people at a time"_s}}) {
        // The second value lists who counts as already in the group. Cy is left out of it, so the
        // page offers Cy although the stored rooms include a group with Cy in it.
        AddMembersScreen* page = show<AddMembersScreen>(
            scope->container(), AddMembersScreen::Setup{repository->rooms(), {me.id, peer.id}, u"Add members"_s, limit}, nullptr);
        ASSERT_TRUE(until([&] { return page->findChild<QWidget*>(u"person-"_s + QString::number(cy.id)) != nullptr; }));
        page->findChild<QCheckBox*>(u"check-"_s + QString::number(cy.id))->click();
        if (limit == 1) {
            host->settle();
            EXPECT_FALSE(page->findChild<QWidget*>(u"addLimit"_s)->isVisibleTo(page));
            EXPECT_TRUE(page->findChild<QPushButton*>(u"addChosen"_s)->isEnabled());
            page->findChild<QCheckBox*>(u"check-"_s + QString::number(di.id))->click();
        }
        host->settle();
        EXPECT_TRUE(page->findChild<QWidget*>(u"addLimit"_s)->isVisibleTo(page));
        EXPECT_EQ(page->findChild<ThemedText*>(u"addLimit"_s)->text(), line);
        EXPECT_FALSE(page->findChild<QPushButton*>(u"addChosen"_s)->isEnabled());
        // Deselecting again hides the line.
        page->findChild<QCheckBox*>(u"check-"_s + QString::number(cy.id))->click();
        // Without Cy the choice is back within the limit in both passes: nobody at limit 0, only
        // Di at limit 1.
        host->settle();
        EXPECT_EQ(page->findChild<QWidget*>(u"addLimit"_s)->isVisibleTo(page), false) << limit;
    }
}

TEST_F(GroupInfoScreenTest, ReportingTheGroupNamesItsOwnerAndAsksNoBlockQuestion) {
    const qint64 roomId = backend.chatRooms().createGroup(u"Club"_s, cy.id, {me.id, peer.id});
    backend.chatSockets().postSystemLine(roomId, cy.id, u"created"_s, {});
    connectAndSync();
    openInfo(roomId);
    host->tap(u"reportGroup"_s);
    auto* sheet = host->sheet()->findChild<ReportSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QRadioButton*>(u"reason-spam"_s)->click();
    QTest::mouseClick(sheet->findChild<QWidget*>(u"sendReport"_s), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !backend.received(u"/v1/reports"_s).isEmpty(); }));
    const QJsonObject body = backend.received(u"/v1/reports"_s).last().json();
    EXPECT_EQ(body.value(u"userId"_s).toInteger(), cy.id);
    EXPECT_EQ(body.value(u"roomId"_s).toInteger(), roomId);
    ASSERT_TRUE(until([&] { return host->snacks().currentText() == u"Report sent. Thank you."_s; }));
    // Gives a follow-up sheet the chance to open, so that finding none afterwards means no
    // question was asked.
    host->settle();
    EXPECT_EQ(ModalSheet::current(&host->window()), nullptr);
}

// Widgets are found by the same keys as in English, since keys aren't translated; only the shown
// texts differ. The question about removing Bo puts the Mongolian case ending after the name with
// a hyphen.
TEST_F(GroupInfoScreenTest, TheMongolianPage) {
    const qint64 roomId = makeGroup();
    openInfo(roomId, true);
    EXPECT_EQ(text(u"groupInfoTitle"_s), u"Группийн мэдээлэл"_s);
    EXPECT_EQ(text(u"memberCount"_s), u"3 гишүүн"_s);
    EXPECT_EQ(find<PersonTile>(memberKey(me.id))->titleLabel()->text(), u"Та"_s);
    EXPECT_EQ(find<RoleBadge>(u"role-"_s + QString::number(me.id))->text(), u"Эзэн"_s);
    longPress(memberKey(peer.id));
    tapInSheet(u"removeMember"_s);
    EXPECT_EQ(host->sheet()->findChild<ThemedText*>(u"dialogText"_s)->text(), u"Bo-г группээс хасах уу?"_s);
    tapInSheet(u"cancel"_s);
}
