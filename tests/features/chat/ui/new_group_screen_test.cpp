/*
 * Drives the screen for a new group from choosing people to the opened room, against a test
 * backend. The flow has two steps: at least two people must be chosen before the next button
 * works, then come name and photo, and the create button sends the request. Uploads, requests and
 * lists finish later, so the tests wait with until() before they read a result. They check the
 * texts on screen as well as what the backend received and which location was opened.
 */
#include "core/ui/form_error_text.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/group_photo_button.h"
#include "features/chat/ui/group_screens_fixture.h"
#include "features/chat/ui/new_group_screen.h"
#include "features/media/photo_unreadable.h"
#include "support/log_capture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class NewGroupScreenTest : public GroupScreensFixture {
protected:
    // The people are loaded asynchronously, so this waits until the peer is listed; a tap before
    // that would have no row to hit. EXPECT is used because gtest's ASSERT macros return without a
    // value and do not compile in a function that returns one.
    NewGroupScreen* openNewGroup(bool mongolian = false) {
        open(mongolian);
        NewGroupScreen* screen = show<NewGroupScreen>();
        EXPECT_TRUE(until([&] { return find(person(peer.id)) != nullptr; }));
        return screen;
    }
    static QString person(qint64 id) { return u"person-"_s + QString::number(id); }
    QString line(const QString& key) { return find<ThemedText>(key)->text(); }
    QPushButton* next() { return find<QPushButton>(u"nextStep"_s); }
    PrimaryActionButton* create() { return find<PrimaryActionButton>(u"createGroup"_s); }
    void typeName(const QString& name) {
        auto* field = find<QLineEdit>(u"groupName"_s);
        // insert() adds to what is there, so the earlier name has to go first.
        field->clear();
        // Typed as a paste: key clicks know no characters beyond the basic plane.
        field->insert(name);
        host->settle();
    }
    void pressCreate() {
        QTest::mouseClick(create(), Qt::LeftButton);
        host->settle();
    }
    // A hidden error line counts as no error and gives an empty string, so tests can wait for
    // isEmpty() to change.
    QString formError() {
        auto* error = find<FormErrorText>(u"formError"_s);
        return error->isVisibleTo(&host->window()) ? error->text() : QString();
    }
    // Counts the requests so far, which lets a test show that a second attempt uploads nothing.
    int mediaUploads() { return static_cast<int>(backend.received(u"/v1/media"_s).size()); }
};

} // namespace

TEST_F(NewGroupScreenTest, TwoTo199PeopleGoOnToTheNameAndTheGroupIsCreatedAndOpened) {
    NewGroupScreen* screen = openNewGroup();
    EXPECT_EQ(line(u"newGroupTitle"_s), u"New group"_s);
    EXPECT_EQ(line(u"selectedCount"_s), u"Choose at least 2 people"_s);
    EXPECT_FALSE(next()->isEnabled());
    host->tap(person(cy.id));
    // One person is not enough, so the line still asks for two instead of counting.
    EXPECT_EQ(line(u"selectedCount"_s), u"Choose at least 2 people"_s);
    EXPECT_FALSE(next()->isEnabled());
    host->tap(person(peer.id));
    EXPECT_EQ(line(u"selectedCount"_s), u"2 chosen"_s);
    ASSERT_TRUE(next()->isEnabled());
    QTest::mouseClick(next(), Qt::LeftButton);
    host->settle();
    ASSERT_TRUE(screen->isSecondStep());
    EXPECT_EQ(line(u"chosenLine"_s), u"2 chosen"_s);
    EXPECT_FALSE(create()->canPress());
    // A name of spaces alone counts as empty.
    typeName(u"   "_s);
    EXPECT_FALSE(create()->canPress());

    // Back to the people: the choice stays.
    host->tap(u"newGroupBack"_s);
    EXPECT_FALSE(screen->isSecondStep());
    // Going back must not rebuild the list with an empty choice, so the next button can be pressed
    // again at once.
    EXPECT_TRUE(find<QCheckBox>(u"check-"_s + QString::number(cy.id))->isChecked());
    QTest::mouseClick(next(), Qt::LeftButton);
    host->settle();

    // The spaces at both ends are cut before sending: the backend gets "Trail crew".
    typeName(u"  Trail crew "_s);
    ASSERT_TRUE(create()->canPress());
    pressCreate();
    ASSERT_TRUE(until([&] { return !locations.isEmpty(); }));
    const QJsonObject body = backend.received(u"/v1/chats/groups"_s).last().json();
    EXPECT_EQ(body.value(u"name"_s).toString(), u"Trail crew"_s);
    // In the order chosen; no photo, no "avatarId".
    EXPECT_EQ(body.value(u"memberIds"_s).toArray(), (QJsonArray{cy.id, peer.id}));
    EXPECT_FALSE(body.contains(u"avatarId"_s));
    const qint64 roomId = backend.chatRooms().roomIdsOf(me.id).first();
    EXPECT_EQ(locations, QStringList{u"/home/chats/room?id="_s + QString::number(roomId)});
    EXPECT_TRUE(storedRoom(roomId).has_value());
    EXPECT_EQ(mediaUploads(), 0);
}

TEST_F(NewGroupScreenTest, NamesOfMoreThan100CodePointsAreRefusedThoughTheFieldTakesThem) {
    NewGroupScreen* screen = openNewGroup();
    host->tap(person(cy.id));
    host->tap(person(peer.id));
    QTest::mouseClick(next(), Qt::LeftButton);
    host->settle();
    ASSERT_TRUE(screen->isSecondStep());
    QString flags;
    // A flag is one character to the reader but two code points. Sixty of them are within the
    // field's 100 characters, yet make 120 code points, over the limit for a name.
    for (int i = 0; i < 60; ++i) {
        flags += u"🇲🇳"_s;
    }
    typeName(flags);
    EXPECT_EQ(find<QLineEdit>(u"groupName"_s)->text(), flags);
    pressCreate();
    EXPECT_EQ(formError(), u"A group's name has 1 to 100 characters"_s);
    // The name is refused before any request goes out.
    EXPECT_TRUE(backend.received(u"/v1/chats/groups"_s).isEmpty());
    // The field stops at 100 characters as the user sees them.
    typeName(QString(120, u'x'));
    EXPECT_EQ(find<QLineEdit>(u"groupName"_s)->text(), QString(100, u'x'));
    pressCreate();
    ASSERT_TRUE(until([&] { return !locations.isEmpty(); }));
    EXPECT_EQ(formError(), QString());
}

TEST_F(NewGroupScreenTest, ThePhotoIsUploadedOnceAndAFailedCreationRetriesWithTheSameOne) {
    NewGroupScreen* screen = openNewGroup();
    host->tap(person(cy.id));
    host->tap(person(di.id));
    QTest::mouseClick(next(), Qt::LeftButton);
    host->settle();
    // Set before the tap, because the tap is what asks the picker for a photo.
    picker->photo = FakeCropPicker::square(80, Qt::darkBlue);
    host->tap(u"groupPhoto"_s);
    ASSERT_TRUE(until([&] { return find<GroupPhotoButton>(u"groupPhoto"_s)->hasPhoto(); }));
    EXPECT_EQ(picker->titles, QStringList{u"Crop photo"_s});
    typeName(u"Campers"_s);

    // Fails the creation only. The photo is uploaded before it, so one upload is already counted
    // when the error appears.
    backend.failNext(testbackend::Fault::failing(u"/v1/chats/groups"_s, 503, u"UNAVAILABLE"_s));
    pressCreate();
    ASSERT_TRUE(until([&] { return !formError().isEmpty(); }));
    EXPECT_TRUE(locations.isEmpty());
    EXPECT_EQ(mediaUploads(), 1);
    ASSERT_TRUE(screen->uploadedAvatarId().has_value());
    // The button cannot be pressed while a creation is running, so the retry has to wait for it.
    ASSERT_TRUE(until([&] { return create()->canPress(); }));

    pressCreate();
    ASSERT_TRUE(until([&] { return !locations.isEmpty(); }));
    // Still one: the screen kept the id of the uploaded photo, and the second request sends that
    // id again.
    EXPECT_EQ(mediaUploads(), 1);
    EXPECT_EQ(backend.received(u"/v1/chats/groups"_s).last().json().value(u"avatarId"_s).toString(), *screen->uploadedAvatarId());
    const qint64 roomId = backend.chatRooms().roomIdsOf(me.id).first();
    EXPECT_EQ(storedRoom(roomId)->avatar->id, *screen->uploadedAvatarId());
}

TEST_F(NewGroupScreenTest, APhotoThatCannotBeOpenedIsToldAndTheFormStays) {
    NewGroupScreen* screen = openNewGroup();
    host->tap(person(cy.id));
    host->tap(person(di.id));
    QTest::mouseClick(next(), Qt::LeftButton);
    host->settle();
    typeName(u"Campers"_s);
    picker->failure = std::make_exception_ptr(ImageUnreadable(u"no frame"_s));
    // Has to exist before the tap to catch the line logged when the pick fails.
    LogCapture log;
    host->tap(u"groupPhoto"_s);
    ASSERT_TRUE(until([&] { return !formError().isEmpty(); }));
    EXPECT_EQ(formError(), u"Couldn't open this photo. Choose another one."_s);
    EXPECT_TRUE(log.contains(u"group photo not picked (ImageUnreadable)"_s));
    EXPECT_EQ(find<QLineEdit>(u"groupName"_s)->text(), u"Campers"_s);
    EXPECT_FALSE(find<GroupPhotoButton>(u"groupPhoto"_s)->hasPhoto());
    EXPECT_TRUE(screen->isSecondStep());
    // A cancelled pick changes nothing.
    picker->failure = nullptr;
    host->tap(u"groupPhoto"_s);
    host->settle();
    EXPECT_FALSE(find<GroupPhotoButton>(u"groupPhoto"_s)->hasPhoto());
}

TEST_F(NewGroupScreenTest, WithoutTheFriendsListOnlyChatPeersAreOffered) {
    // Set before the app is opened, so the first request for the friends list already fails.
    backend.failNext(testbackend::Fault::failing(u"/v1/friends"_s, 500, u"INTERNAL"_s, 20));
    open();
    // A message in the direct room, so that the peer can be offered as someone from a chat while
    // the friends list is missing.
    runTask(repository->sendMessage(directRoom, u"hi"_s, {}));
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty(); }));
    show<NewGroupScreen>();
    ASSERT_TRUE(until([&] { return find(person(peer.id)) != nullptr; }));
    // Cy is offered in the other tests, but has no chat here and so could only come from the
    // friends list.
    EXPECT_EQ(find(person(cy.id)), nullptr);
    EXPECT_EQ(find(u"friendsError"_s), nullptr);
}

// The widgets have the same keys in both languages, so the steps are the same and only the texts
// differ.
TEST_F(NewGroupScreenTest, TheMongolianSteps) {
    openNewGroup(true);
    EXPECT_EQ(line(u"newGroupTitle"_s), u"Шинэ групп"_s);
    EXPECT_EQ(line(u"selectedCount"_s), u"Дор хаяж 2 хүн сонгоно уу"_s);
    host->tap(person(cy.id));
    host->tap(person(peer.id));
    EXPECT_EQ(line(u"selectedCount"_s), u"2 хүн сонгосон"_s);
    EXPECT_EQ(next()->text(), u"Дараах"_s);
}
