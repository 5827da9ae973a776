/*
 * Checks the parts of a profile one by one: the header with its tab bar, the painted backdrop, the
 * about card, the section title, the list error and the rules for who sees what. The widget tests
 * build a part from plain values in a window without overrides, then look up its children by
 * object name and tap them. The backdrop is painted straight into an image and checked by pixel,
 * and the access rules are a plain function checked against a table, so neither needs a window.
 */
#include "core/ui/empty_state.h"
#include "core/ui/themed_text.h"
#include "features/people/people_window.h"
#include "features/people/ui/profile_access.h"
#include "features/people/ui/profile_header.h"
#include "features/people/ui/profile_sections.h"
#include "support/fake_time.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class ProfileHeaderTest : public ::testing::Test {
protected:
    // The content is set before the header joins the window. The pointer is returned so that a
    // test can set other content or a tab bar later, while the window lives.
    UserProfileHeader* header(PeopleWindow& window, const ProfileHeaderContent& content) {
        auto* made = new UserProfileHeader(window.container().read(mediaCacheManagerProvider), window.root());
        made->setContent(content);
        window.add(made, 0);
        return made;
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
};

// The colour at a fraction of the band, painted alone.
QColor bandColourAt(const QImage& band, qreal x, qreal y) {
    // Scaling by the size less one keeps 1.0 inside the image: at a width of 400 it gives pixel
    // 399, and 0.05 gives int(19.95) = 19.
    return band.pixelColor(int(x * (band.width() - 1)), int(y * (band.height() - 1)));
}

} // namespace

TEST_F(ProfileHeaderTest, AHeaderWithoutStatsBioOrActionsShowsOnlyTheBandTheAvatarRowAndTheTabBar) {
    PeopleWindow window({}, time);
    UserProfileHeader* made = header(window, ProfileHeaderContent{.userId = 7, .name = u"Bo"_s});
    EXPECT_TRUE(window.shows(u"profileBackdrop"_s));
    EXPECT_TRUE(window.shows(u"profileNameChip"_s));
    EXPECT_EQ(window.find<ThemedText>(u"profileName"_s)->text(), u"Bo"_s);
    // These parts may exist as long as they are not shown. The tab bar is held to more: it must
    // not exist until one is set.
    for (const QString& key : {u"profileActiveNow"_s, u"profileEmail"_s, u"profileBio"_s, u"profileStats"_s, u"editProfile"_s}) {
        EXPECT_FALSE(window.shows(key)) << key.toStdString();
    }
    EXPECT_EQ(window.find(u"profileTabBar"_s), nullptr);

    // The bar is made without a parent and handed to the header, after which it can be found in
    // the window.
    made->setTabBar(new ProfileTabBar(ProfileTab::posts, [](ProfileTab) {}));
    window.settle();
    EXPECT_TRUE(window.shows(u"profileTabBar"_s));
    EXPECT_FALSE(window.shows(u"profileStats"_s));
}

TEST_F(ProfileHeaderTest, ABioIsShownAsGivenAndAnEmptyOneAddsNoLine) {
    PeopleWindow window({}, time);
    // Three spaces count as a bio: the text is neither trimmed nor taken for empty.
    UserProfileHeader* made = header(window, ProfileHeaderContent{.userId = 7, .name = u"Bo"_s, .bio = u"   "_s});
    EXPECT_TRUE(window.shows(u"profileBio"_s));
    EXPECT_EQ(window.find<ThemedText>(u"profileBio"_s)->text(), u"   "_s);

    // Setting content replaces the earlier one as a whole, so the line for the bio has to go away
    // again and not keep its old text.
    made->setContent(ProfileHeaderContent{.userId = 7, .name = u"Bo"_s, .bio = QString()});
    window.settle();
    EXPECT_FALSE(window.shows(u"profileBio"_s));
}

TEST_F(ProfileHeaderTest, PresenceEmailEditAndCountersEachShowWhenGiven) {
    // The presence text comes from the active language, while the counter's value and label are
    // shown just as they are passed in.
    PeopleWindow window({}, time, PeopleLook{.mongolian = true});
    int edits = 0;
    header(window, ProfileHeaderContent{.userId = 7,
                                        .name = u"Bo"_s,
                                        .email = u"bo@example.test"_s,
                                        .online = true,
                                        .onEdit = [&] { ++edits; },
                                        .stats = {ProfileStat{u"3"_s, u"найз"_s, u"friendsStat"_s}}});
    EXPECT_EQ(window.find<ThemedText>(u"profileActiveNow"_s)->text(), u"Одоо онлайн"_s);
    EXPECT_EQ(window.find<ThemedText>(u"profileEmail"_s)->text(), u"bo@example.test"_s);
    // The counter's last value is the stem of its object names: "friendsStat" gives
    // friendsStatValue and friendsStatLabel.
    EXPECT_EQ(window.find<ThemedText>(u"friendsStatValue"_s)->text(), u"3"_s);
    EXPECT_EQ(window.find<ThemedText>(u"friendsStatLabel"_s)->text(), u"найз"_s);
    window.tap(u"editProfile"_s);
    EXPECT_EQ(edits, 1);
}

TEST_F(ProfileHeaderTest, EveryTabTapCallsBackAlsoOnTheSelectedTab) {
    PeopleWindow window({}, time);
    QList<ProfileTab> taps;
    auto* bar = new ProfileTabBar(ProfileTab::media, [&](ProfileTab tab) { taps << tab; }, window.root());
    window.add(bar, 0);
    EXPECT_TRUE(bar->chip(ProfileTab::media)->isSelected());
    // The line exists on a chip that is not selected too, so it is its visibility that tells the
    // two apart.
    EXPECT_TRUE(bar->chip(ProfileTab::media)->findChild<QWidget*>(u"profileTabLine"_s)->isVisible());
    EXPECT_FALSE(bar->chip(ProfileTab::posts)->findChild<QWidget*>(u"profileTabLine"_s)->isVisible());
    // Media is selected already, and its tap must still reach the callback.
    window.tap(u"profileTab-media"_s);
    window.tap(u"profileTab-about"_s);
    // The extra parentheses are needed: the preprocessor would otherwise split the braced list at
    // its comma into further macro arguments.
    EXPECT_EQ(taps, (QList<ProfileTab>{ProfileTab::media, ProfileTab::about}));
    EXPECT_EQ(bar->chip(ProfileTab::about)->label()->text(), u"About"_s);
    // The bar shows what it is told, not what was tapped.
    EXPECT_TRUE(bar->chip(ProfileTab::media)->isSelected());
}

TEST(ProfileBackdropTest, PaintsThreeHardBandsAlongATurnedLineAndAHalfClearCircle) {
    QImage band(400, 112, QImage::Format_ARGB32);
    // The black ground makes a spot that was left unpainted show up as a wrong colour.
    band.fill(Qt::black);
    QPainter painter(&band);
    paintProfileBackdrop(painter, QRectF(band.rect()));
    // Painting must be ended before the pixels are read.
    painter.end();
    // Along the middle line, left to right: the first band, the second, the third.
    EXPECT_EQ(bandColourAt(band, 0.05, 0.5), QColor(0x68, 0x69, 0xB6));
    EXPECT_EQ(bandColourAt(band, 0.62, 0.55), QColor(0x65, 0xC6, 0x94));
    EXPECT_EQ(bandColourAt(band, 0.97, 0.9), QColor(0xB4, 0xB1, 0xDE));
    // The line is turned clockwise: at one x, the bottom lies further along it than the top.
    EXPECT_EQ(bandColourAt(band, 0.45, 0.02), QColor(0x68, 0x69, 0xB6));
    EXPECT_EQ(bandColourAt(band, 0.45, 0.98), QColor(0x65, 0xC6, 0x94));
    EXPECT_EQ(bandColourAt(band, 0.66, 0.02), QColor(0x65, 0xC6, 0x94));
    EXPECT_EQ(bandColourAt(band, 0.72, 0.98), QColor(0xB4, 0xB1, 0xDE));
    // The circle's centre: white at half strength over the band below it.
    const QColor under = QColor(0xB4, 0xB1, 0xDE);
    const QColor centre = bandColourAt(band, 0.82, 0.25);
    // Half white over a colour is the mean of the two. For red that is (180 + 255) / 2 = 217 in
    // whole numbers, for green 216 and for blue 238; the tolerance of 2 allows for rounding in the
    // blend.
    EXPECT_NEAR(centre.red(), (under.red() + 255) / 2, 2);
    EXPECT_NEAR(centre.green(), (under.green() + 255) / 2, 2);
    EXPECT_NEAR(centre.blue(), (under.blue() + 255) / 2, 2);
}

TEST_F(ProfileHeaderTest, TheAboutCardListsItsRowsOrShowsItsEmptyControl) {
    PeopleWindow window({}, time);
    auto* empty = new EmptyState(AppIcon::info, u"Nothing"_s);
    empty->setObjectName(u"profileAboutEmpty"_s);
    // With no rows the card shows the control it was given, and the list itself is not made at
    // all.
    window.add(new ProfileAboutCard({}, empty, window.root()), 0);
    EXPECT_TRUE(window.shows(u"profileAboutEmpty"_s));
    EXPECT_EQ(window.find(u"profileAbout"_s), nullptr);

    auto* unused = new EmptyState(AppIcon::info, u"Nothing"_s);
    unused->setObjectName(u"unusedEmpty"_s);
    // With rows the control must not turn up in the window, not even hidden, which is why the
    // check is for null. A row's last value names its parts, so "aboutEmail" gives
    // aboutEmailValue.
    window.add(new ProfileAboutCard({ProfileAboutRow{AppIcon::person, u"Bio"_s, u"Hi"_s, u"aboutBio"_s},
                                     ProfileAboutRow{AppIcon::mail, u"Email"_s, u"bo@example.test"_s, u"aboutEmail"_s}},
                                    unused, window.root()),
               0);
    EXPECT_TRUE(window.shows(u"profileAbout"_s));
    EXPECT_EQ(window.find<ThemedText>(u"aboutEmailValue"_s)->text(), u"bo@example.test"_s);
    EXPECT_EQ(window.find(u"unusedEmpty"_s), nullptr);
}

TEST_F(ProfileHeaderTest, TheSectionTitleAndTheListErrorOfferTheirButtonsInTheActiveLanguage) {
    PeopleWindow window({}, time, PeopleLook{.mongolian = true});
    int seeAll = 0;
    int retries = 0;
    window.add(new ProfileSectionTitle(u"Recent posts"_s, [&] { ++seeAll; }, window.root()), 0);
    // A title with an empty callback gets no button, so the count below must be one although there
    // are two titles.
    window.add(new ProfileSectionTitle(u"Photos"_s, {}, window.root()), 0);
    // The exception's own text, "bug", must not reach the user; the general sentence in the active
    // language is expected instead.
    window.add(new ProfileListError(std::make_exception_ptr(std::runtime_error("bug")), [&] { ++retries; }, window.root()), 0);
    EXPECT_EQ(window.find<QPushButton>(u"profileSeeAll"_s)->text(), u"Бүгдийг харах"_s);
    EXPECT_EQ(window.root()->findChildren<QPushButton*>(u"profileSeeAll"_s).size(), 1);
    EXPECT_EQ(window.find<ProfileListError>(u"profileListError"_s)->message()->text(), u"Алдаа гарлаа. Дахин оролдоно уу"_s);
    window.tap(u"profileSeeAll"_s);
    window.tap(u"postsRetry"_s);
    EXPECT_EQ(seeAll, 1);
    EXPECT_EQ(retries, 1);
}

// Who sees what, by the column of the profile: own, a friend, a stranger whose
// friendship is known, a person whose friendship is not known, and a blocked person
// (while still a friend, and after).
TEST(ProfileAccessTest, WhoSeesWhatByTheFiveKindsOfProfile) {
    // The cases fill these fields by position, so a field that is moved or added here changes the
    // meaning of every row below.
    struct Case {
        const char* name;
        ProfileFacts facts;
        QStringList menu;
        bool buttons;
        bool message;
        // Email under the name and email in the about card exclude each other in the table: a
        // friend's is under the name, and my own is in the card.
        bool email;
        bool postsCount;
        bool saved;
        // The posts themselves are shown for own and for friends, blocked or not. A stranger gets
        // the view for after becoming friends, and an unknown or a blocked stranger gets nothing.
        ProfilePostsView posts;
        bool emailInAbout;
    };
    // Facts left out of a row keep their defaults, which is how "unknown" has no friendship and
    // "no chats" has no repository. Blocking a friend swaps "block" for "unblock" and takes away
    // the buttons and the message, but the email and the posts stay. Without a chat repository the
    // message goes and the friendship buttons remain.
    const QList<Case> cases{
        {"own", {.own = true, .hasChatRepository = true}, {}, false, false, false, true, true, ProfilePostsView::content, true},
        {"friend", {.friendship = Friendship::friends, .hasChatRepository = true}, {u"unfriend"_s, u"block"_s, u"report"_s}, true, true,
         true, true, false, ProfilePostsView::content, false},
        {"stranger", {.friendship = Friendship::outgoing, .hasChatRepository = true}, {u"block"_s, u"report"_s}, true, true, false,
         false, false, ProfilePostsView::afterFriends, false},
        {"unknown", {.hasChatRepository = true}, {u"block"_s, u"report"_s}, false, true, false, false, false, ProfilePostsView::nothing,
         false},
        {"blocked friend", {.friendship = Friendship::friends, .blocked = true, .hasChatRepository = true},
         {u"unfriend"_s, u"unblock"_s, u"report"_s}, false, false, true, true, false, ProfilePostsView::content, false},
        {"blocked", {.friendship = Friendship::none, .blocked = true, .hasChatRepository = true}, {u"unblock"_s, u"report"_s}, false,
         false, false, false, false, ProfilePostsView::nothing, false},
        {"no chats", {.friendship = Friendship::none}, {u"block"_s, u"report"_s}, true, false, false, false, false,
         ProfilePostsView::afterFriends, false},
    };
    for (const Case& c : cases) {
        // The function gets nothing but the facts, so each row stands alone; the name printed with
        // a failure tells which row it was.
        const ProfileAccess access = profileAccess(c.facts);
        EXPECT_EQ(access.menu, c.menu) << c.name;
        EXPECT_EQ(access.friendshipButtons, c.buttons) << c.name;
        EXPECT_EQ(access.sendMessage, c.message) << c.name;
        EXPECT_EQ(access.emailUnderName, c.email) << c.name;
        EXPECT_EQ(access.postsCount, c.postsCount) << c.name;
        EXPECT_EQ(access.savedCount, c.saved) << c.name;
        EXPECT_EQ(access.postsView, c.posts) << c.name;
        EXPECT_EQ(access.emailInAbout, c.emailInAbout) << c.name;
        // Everyone but the owner sees the other's presence; the friends count shows to all.
        EXPECT_EQ(access.activeNow, !c.facts.own) << c.name;
    }
}
