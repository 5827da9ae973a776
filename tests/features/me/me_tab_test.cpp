// The me tab on the whole app against the test backend, signed in as Ann Lee (bio
// "Hiker", no photo, no post, no friend).
#include "features/me/me_app.h"

#include "app/app_root.h"
#include "core/async/cancel_token.h"
#include "core/async/run_task.h"
#include "core/state/provider_container.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/form_error_text.h"
#include "core/ui/list_section_row.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/ui/ui_test_host.h"
#include "features/auth/data/profile_update.h"
#include "features/auth/data/session_controller.h"
#include "features/feed/post_list_providers.h"
#include "features/me/me_tab.h"
#include "features/me/profile_completeness_card.h"
#include "features/media/media_uploader.h"
#include "features/people/people_api.h"
#include "features/people/people_fixture.h"
#include "features/people/people_window.h"
#include "features/people/ui/profile_header.h"
#include "features/people/ui/profile_post_rows.h"
#include "features/people/ui/profile_sections.h"
#include "people/people_area.h"
#include "posts/posts_area.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using testbackend::Fault;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The account helper needs a photo that is present, not one that can be loaded: the completeness
// tests don't open the link.
MediaLink somePhoto() {
    return MediaLink{u"m1"_s, u"http://127.0.0.1:1/m1"_s, Timestamp::fromDateTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC))};
}

// Ann's app with the tab's helpers.
class MeTabApp : public MeApp {
public:
    // Declared because the constructor with options would otherwise suppress the default one,
    // which many tests use.
    MeTabApp() = default;
    explicit MeTabApp(Options options) : MeApp(std::move(options)) {}

    // Counts what reached the backend, not what the app holds: the first page, each further page
    // and each refresh add one, failed reads included.
    int postReads() { return int(backend().received(u"/v1/users/"_s + QString::number(userId()) + u"/posts"_s).size()); }

    // The loaded own list; none while it is not there.
    std::optional<PostsPage> ownPosts() {
        // Checked before reading, because reading a provider that doesn't exist yet would create
        // it and start a load. The helper would then cause the very requests that the tests count.
        if (!app().container().exists(postsPageProvider(userId()))) {
            return std::nullopt;
        }
        const AsyncValue<PostsPage> list = app().container().read(postsPageProvider(userId()));
        // A list that is still loading its first page or has failed without a value also comes
        // back as none.
        return list.hasValue() ? std::optional(list.value()) : std::nullopt;
    }

    // Blocks until the session has finished the update. The widgets may still need a settle or a
    // wait before they show it.
    void update(ProfileUpdate change) { runTask(app().session().updateProfile(std::move(change), std::nullopt)); }

    bool shows(const QString& key) { return app().shown<QWidget>(key) != nullptr; }

    // Null when the row isn't shown. The tests use the result directly, so they call it where the
    // row is known to be there.
    ListSectionRow* row(const QString& key) { return app().shown<ListSectionRow>(key); }

    // Clicks the shown control named key (a row, a card) in its middle; false when none
    // shows or it is disabled.
    bool tap(const QString& key) {
        QWidget* target = app().shown<QWidget>(key);
        if (!target || !target->isEnabled()) {
            return false;
        }
        // The click lands on the widget itself, so it also works for rows and cards that are not
        // buttons. Settling lets its effects run before the caller looks.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        app().settle();
        return true;
    }

};

UserAccount accountWith(std::optional<QString> name, bool photo, std::optional<QString> bio) {
    UserAccount account;
    account.id = 1;
    account.displayName = std::move(name);
    account.bio = std::move(bio);
    if (photo) {
        account.avatar = somePhoto();
    }
    return account;
}

} // namespace

// Name, photo and bio weigh the same, and the percent is rounded: one of three gives 33, two give
// 67, three give 100. Text made of spaces counts as missing, while spaces around real text do no
// harm.
TEST(ProfileCompleteness, ThePercentAndTheHintFollowWhatIsMissing) {
    struct Case {
        const char* name;
        UserAccount account;
        int percent;
        QString hint;
    };
    const QString both = u"Add a photo and a short bio so friends recognize you."_s;
    const QString photoHint = u"Add a profile photo so friends recognize you."_s;
    const QString bioHint = u"Add a short bio so friends know a little about you."_s;
    // The two single hints show when just the photo or just the bio is missing. A blank name has
    // no hint of its own and gets the combined text, and so does a complete profile.
    const Case cases[] = {
        {"nothing", accountWith(std::nullopt, false, std::nullopt), 0, both},
        {"a blank name", accountWith(u"   "_s, true, u"Hiker"_s), 67, both},
        {"name only", accountWith(u"Ann"_s, false, std::nullopt), 33, both},
        {"a bio of spaces", accountWith(u"Ann"_s, true, u"   "_s), 67, bioHint},
        {"name and photo", accountWith(u"Ann"_s, true, std::nullopt), 67, bioHint},
        {"name and bio", accountWith(u"Ann"_s, false, u"Hiker"_s), 67, photoHint},
        {"all three", accountWith(u"Ann"_s, true, u" Hiker "_s), 100, both},
    };
    // The hint is looked up through a widget, and the host supplies one.
    UiTestHost host(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileCompleteness completeness = ProfileCompleteness::of(c.account);
        EXPECT_EQ(completeness.percent(), c.percent);
        EXPECT_EQ(completeness.isComplete(), c.percent == 100);
        EXPECT_EQ(completenessHint(&host.root(), completeness), c.hint);
    }
}

TEST(ProfileCompleteness, TheRingPaintsItsDiscTrackAndArcFromTheTopClockwise) {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A quarter done, with a different colour for the arc, the track and the disc, so that each
    // pixel below tells which part covers it.
    const ProgressRingPainter ring{0.25, Qt::red, Qt::blue, Qt::white};
    ring.paint(painter, image.size());
    painter.end();
    // r = 32 - 3.5: the stroke runs from 25 to 32 px off the centre.
    EXPECT_EQ(image.pixelColor(34, 3), QColor(Qt::red));    // just right of the top, where the arc starts
    // From the centre at (32, 32) the middle of this pixel is 28.5 px right and 3.5 px up: about
    // 28.7 px out, inside the stroke, and 83 degrees from the top, inside the 90 that a quarter
    // sweeps.
    EXPECT_EQ(image.pixelColor(60, 28), QColor(Qt::red));   // just above three o'clock, where a quarter ends
    EXPECT_EQ(image.pixelColor(32, 60), QColor(Qt::blue));  // bottom: the track alone
    EXPECT_EQ(image.pixelColor(4, 32), QColor(Qt::blue));   // left
    EXPECT_EQ(image.pixelColor(32, 32), QColor(Qt::white)); // the disc inside
    // About 355 degrees clockwise from the top. An arc drawn the other way round would make this
    // pixel red.
    EXPECT_EQ(image.pixelColor(29, 3), QColor(Qt::blue));   // just left of the top: not yet swept
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);           // outside the disc
    // Equal values need no new painting, while a change of the progress or of one colour does.
    EXPECT_FALSE(ring.shouldRepaint(ring));
    ProgressRingPainter more = ring;
    more.progress = 0.5;
    EXPECT_TRUE(more.shouldRepaint(ring));
    ProgressRingPainter recoloured = ring;
    recoloured.discColor = Qt::black;
    EXPECT_TRUE(recoloured.shouldRepaint(ring));
}

TEST(MeTab, TheCardAsksForWhatIsMissingUntilTheProfileIsComplete) {
    MeTabApp me;
    MeTab* tab = me.openMeTab();
    ASSERT_NE(tab, nullptr);
    // Name and bio, no photo.
    ASSERT_TRUE(me.shows(u"profileCompletion"_s));
    // Ann has a name and a bio, two of the three parts, hence 67.
    EXPECT_EQ(me.app().shown<CompletionRing>(u"completionRing"_s)->accessibleName(), u"67% complete"_s);
    EXPECT_EQ(me.text(u"completionHint"_s), u"Add a profile photo so friends recognize you."_s);

    // The photo is uploaded first, since the update takes the id of a finished upload.
    me.update(ProfileUpdate{.avatarMediaId = me.uploadPhoto()});
    me.app().settle();
    EXPECT_FALSE(me.shows(u"profileCompletion"_s));

    // Removing the photo brings the card back, and the tap below proves it: it returns false when
    // the button isn't shown.
    me.update(ProfileUpdate{.removeAvatar = true});
    me.app().settle();
    ASSERT_TRUE(me.tap(u"completeProfile"_s));
    EXPECT_EQ(me.app().location(), u"/home/me/edit"_s);
}

// The tab alone in a window of its own, over a session that holds the account as given.
class MeTabAlone : public PeopleFixture {
protected:
    MeTab* open(UserAccount account) {
        // The account takes the fixture's user id, so the tab asks the backend for the posts of a
        // user that it knows.
        account.id = me.id;
        SignedIn state;
        state.account = std::move(account);
        return open(SessionState(state));
    }

    MeTab* open(SessionState state) {
        // The session is replaced by one that holds the given state, so no sign-in runs. The
        // lambda captures the state by value, because it can be called after this function has
        // returned.
        window = std::make_unique<PeopleWindow>(
            overrides({sessionControllerProvider.overrideWith([state] { return std::make_unique<FixedSession>(state); })}), time);
        auto* tab = new MeTab(window->root());
        window->add(tab);
        return tab;
    }

    // Keeps the tab alive: the pointer returned by open() is good until this window is replaced or
    // the fixture ends.
    std::unique_ptr<PeopleWindow> window;
};

TEST_F(MeTabAlone, ABioOfSpacesCountsAsMissingAndShowsNoAboutRow) {
    UserAccount account;
    account.displayName = u"Me"_s;
    account.email = u"me@example.test"_s;
    account.bio = u"   "_s;
    account.contactPhone = u""_s;
    MeTab* tab = open(account);
    // The name alone counts here: there is no photo, and a bio of spaces is missing, which leaves
    // one part of three.
    EXPECT_EQ(window->find<CompletionRing>(u"completionRing"_s)->percent(), 33);
    EXPECT_EQ(window->find<ThemedText>(u"completionHint"_s)->text(), u"Add a photo and a short bio so friends recognize you."_s);
    // The header shows the bio as it is.
    EXPECT_EQ(window->find<ThemedText>(u"profileBio"_s)->text(), u"   "_s);
    tab->selectTab(ProfileTab::about);
    window->settle();
    EXPECT_FALSE(window->shows(u"aboutBio"_s));
    // An empty phone is no phone; no creation time, no "Joined".
    EXPECT_FALSE(window->shows(u"aboutPhone"_s));
    EXPECT_FALSE(window->shows(u"aboutJoined"_s));
    EXPECT_EQ(window->find<ThemedText>(u"aboutEmailValue"_s)->text(), u"me@example.test"_s);
}

TEST_F(MeTabAlone, AResumeJustAfterSigningInDoesNotMakeTheOwnListBeforeTheTabDoes) {
    // The session starts out loading, so the tab is built without a user and has no list to show.
    MeTab* tab = open(SessionState(SessionLoading{}));
    SignedIn signedIn;
    signedIn.account.id = me.id;
    window->container().read(sessionControllerProvider.notifier()).setState(signedIn);
    // The tab has not rebuilt yet: nothing shows the list, so the resume leaves it.
    tab->refreshOnResume();
    // Had the resume read the list, the provider would exist now. The tab itself makes it during
    // the settle that follows.
    EXPECT_FALSE(window->container().exists(postsPageProvider(me.id)));
    window->settle();
    ASSERT_TRUE(window->container().exists(postsPageProvider(me.id)));
    ASSERT_TRUE(window->waitFor([&] { return window->container().read(postsPageProvider(me.id)).hasValue(); }));
    // One read in all: the early resume did not add a second one to the tab's own.
    EXPECT_EQ(backend.received(u"/v1/users/"_s + QString::number(me.id) + u"/posts"_s).size(), 1);
}

TEST(MeTab, TheAboutTabListsEmailPhoneAndWhenTheAccountWasMade) {
    MeTabApp me;
    MeTab* tab = me.openMeTab();
    tab->selectTab(ProfileTab::about);
    me.app().settle();
    EXPECT_EQ(me.text(u"aboutBioValue"_s), u"Hiker"_s);
    EXPECT_EQ(me.text(u"aboutEmailValue"_s), MeApp::kEmail);
    EXPECT_EQ(me.text(u"aboutPhoneValue"_s), MeApp::kPhone);
    // The expected date goes through local time as well, so the test holds in every time zone,
    // even when the account was made close to midnight.
    EXPECT_EQ(me.text(u"aboutJoinedValue"_s), me.account()->createdAt->toDateTime().toLocalTime().toString(u"yyyy.MM.dd"_s));
}

// The preview wants seven items and goes on loading pages while it has fewer. In the first case
// the newest posts hold 1 and 2, then 1 and 2, then 1 and 1 items, so the total goes 3, 6, 8 and
// loading stops after the third page with eight.
TEST(MeTab, TheMediaPreviewLoadsPagesUntilSevenItemsTheEndOrAFailure) {
    struct Case {
        const char* name;
        QList<int> mediaPerPost;
        bool failSecondPage;
        int pagesRead;
        int items;
    };
    // Pages of two posts, newest first; the oldest posts are listed first here.
    const Case cases[] = {
        {"seven passed on the third page", {1, 1, 1, 1, 2, 1, 2, 1}, false, 3, 8},
        {"the list ends short", {1, 1, 1}, false, 2, 3},
        {"a failed page stops it", {1, 1, 1, 1, 1, 1, 2, 1}, true, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeTabApp me;
        // Set before the tab opens, so that the first page already has two posts.
        me.backend().posts().setPageSize(2);
        me.addPosts(c.mediaPerPost);
        MeTab* tab = me.openMeTab();
        // The first page must be in before the fault is set. Otherwise the fault would hit that
        // read and not the second page.
        ASSERT_TRUE(me.app().waitFor([&] { return me.ownPosts().has_value(); }));
        if (c.failSecondPage) {
            me.backend().failNext(Fault::failing(u"/v1/users/"_s + QString::number(me.userId()) + u"/posts"_s, 500, u"INTERNAL"_s));
        }
        tab->selectTab(ProfileTab::media);
        ASSERT_TRUE(me.app().waitFor([&] {
            // The count of reads alone is not enough: the last request may have reached the
            // backend while its answer is still on the way.
            const std::optional<PostsPage> page = me.ownPosts();
            return page && !page->loadingMore && me.postReads() == c.pagesRead;
        }));
        // Nothing more comes of further frames.
        me.app().settle();
        me.app().settle();
        EXPECT_EQ(me.postReads(), c.pagesRead);
        // The items of the loaded posts are counted, not the tiles, so the first case gives eight
        // although the preview shows seven.
        EXPECT_EQ(profileMediaItems(me.ownPosts()->posts).size(), c.items);
        EXPECT_EQ(me.ownPosts()->loadMoreFailed, c.failSecondPage);
    }
}

TEST(MeTab, SeeAllShowsOnlyWhenThePreviewLeavesSomethingOutAndOpensTheOwnProfilesTab) {
    struct Case {
        const char* name;
        QList<int> mediaPerPost;
        ProfileTab tab;
        int shown;
        bool seeAll;
    };
    // Each pair sits on both sides of a limit: seven media fit and the eighth is left out, two
    // posts fit and the third is left out.
    const Case cases[] = {
        {"seven media", {3, 4}, ProfileTab::media, 7, false},
        {"eight media", {4, 4}, ProfileTab::media, 7, true},
        {"two posts", {0, 0}, ProfileTab::posts, 2, false},
        {"three posts", {0, 0, 0}, ProfileTab::posts, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeTabApp me;
        me.addPosts(c.mediaPerPost);
        MeTab* tab = me.openMeTab();
        tab->selectTab(c.tab);
        const QString rowsKey = c.tab == ProfileTab::media ? u"profileMediaRows"_s : u"profilePostRows"_s;
        // The title is the sign that the section has loaded. Before that, a missing See all button
        // would say nothing.
        ASSERT_TRUE(me.app().waitFor([&] { return me.shows(u"profileSectionTitle"_s); }));
        auto* rows = me.app().shown<ProfilePostRows>(rowsKey);
        ASSERT_NE(rows, nullptr);
        // The media tab lays its items out as tiles of a grid, the posts tab as cards, so the
        // count comes from a different place for each.
        EXPECT_EQ(c.tab == ProfileTab::media ? int(rows->grid()->tiles().size()) : int(rows->cards().size()), c.shown);
        EXPECT_EQ(me.shows(u"profileSeeAll"_s), c.seeAll);
        if (c.seeAll) {
            ASSERT_TRUE(me.app().click(u"profileSeeAll"_s));
            // The link carries the user's own id and the tab that was open, so the full profile
            // continues where the preview stopped.
            EXPECT_EQ(me.app().location(),
                      u"/home/me/user?id=%1&tab=%2"_s.arg(me.userId()).arg(c.tab == ProfileTab::media ? u"media"_s : u"posts"_s));
        }
    }
}

TEST(MeTab, NoPostsOffersANewPost) {
    // Ann starts without posts, so nothing has to be prepared.
    MeTabApp me;
    me.openMeTab();
    ASSERT_TRUE(me.app().waitFor([&] { return me.shows(u"profileNoPosts"_s); }));
    ASSERT_TRUE(me.app().click(u"profileNewPost"_s));
    EXPECT_EQ(me.app().location(), u"/home/feed/compose"_s);
}

TEST(MeTab, TheFriendCountWaitsForTheFriendsListAndNoRequestShowsNoBadge) {
    MeTabApp me;
    const qint64 bo = me.backend().addUser(testbackend::NewUser{u"bo@example.test"_s, {}, u"Bo"_s}).id;
    me.backend().people().befriend(me.userId(), bo);
    // Set before the tab opens, so the delay catches the first read of the friends list.
    me.backend().failNext(Fault::delayed(u"/v1/friends"_s, 2s));
    me.openMeTab();
    // With the posts loaded and the friends held back, the tab has clearly been running. The
    // missing count then comes from the open request and not from looking too early.
    ASSERT_TRUE(me.app().waitFor([&] { return me.ownPosts().has_value(); }));
    EXPECT_FALSE(me.shows(u"friendsStat"_s));
    EXPECT_EQ(me.row(u"friends"_s)->valueLabel()->text(), QString());
    EXPECT_FALSE(me.shows(u"requestCount"_s));

    // The delay runs on the test's clock, so the two seconds are stepped over and not slept
    // through.
    me.app().time().advance(2s);
    ASSERT_TRUE(me.app().waitFor([&] { return me.shows(u"friendsStat"_s); }));
    EXPECT_EQ(me.row(u"friends"_s)->valueLabel()->text(), u"1"_s);
    EXPECT_FALSE(me.shows(u"requestCount"_s));

    // A request that comes shows on the row once the list is read again.
    const qint64 cy = me.backend().addUser(testbackend::NewUser{u"cy@example.test"_s, {}, u"Cy"_s}).id;
    me.backend().people().requestFriendship(cy, me.userId());
    // The request was made directly in the backend, so the list is marked as outdated here to have
    // it read again.
    me.app().container().invalidate(friendRequestsProvider(true));
    ASSERT_TRUE(me.app().waitFor([&] { return me.shows(u"requestCount"_s); }));
}

TEST(MeTab, OnlyTheRunningActionSpinsAndBothActionsWaitMeanwhile) {
    // Both actions go through the same checks, with the roles of the two rows swapped.
    for (const bool deleting : {false, true}) {
        SCOPED_TRACE(deleting ? "deleting" : "signing out");
        MeTabApp me;
        MeTab* tab = me.openMeTab();
        const QString path = deleting ? u"/v1/me"_s : u"/v1/auth/logout"_s;
        Fault slow = Fault::delayed(path, 3s);
        if (deleting) {
            // The profile is read from the same path with another method. Without this line such a
            // read could use up the delay meant for the deletion.
            slow.method = u"DELETE"_s;
        }
        me.backend().failNext(slow);
        if (deleting) {
            ASSERT_TRUE(me.tap(u"deleteAccount"_s));
            ASSERT_TRUE(me.clickInDialog(u"deleteContinue"_s));
            me.typeInDialog(u"deleteWord"_s, u"DELETE"_s);
            ASSERT_TRUE(me.clickInDialog(u"deleteConfirm"_s));
        } else {
            ASSERT_TRUE(me.tap(u"signOut"_s));
        }
        // The guard is busy while the action runs, and that one state disables both rows.
        // deleteRunning() tells which of them gets the spinner.
        ASSERT_TRUE(tab->guard().busy());
        EXPECT_EQ(tab->deleteRunning(), deleting);
        EXPECT_EQ(me.row(u"signOut"_s)->trailing() != nullptr, !deleting);
        EXPECT_EQ(me.row(u"deleteAccount"_s)->trailing() != nullptr, deleting);
        EXPECT_FALSE(me.row(u"signOut"_s)->isEnabled());
        EXPECT_FALSE(me.row(u"deleteAccount"_s)->isEnabled());
        // A click on a disabled row starts nothing.
        QTest::mouseClick(me.row(u"deleteAccount"_s), Qt::LeftButton);
        me.app().settle();
        // A deletion starts with a question, so a dialog here would mean that the disabled row had
        // reacted.
        EXPECT_EQ(me.dialog(), nullptr);

        // The clock moves on after the request has arrived. Advanced earlier, the three seconds
        // would pass before the delay began, and the answer would stay held back.
        ASSERT_TRUE(me.app().waitFor([&] {
            const auto requests = me.backend().received(path);
            return std::any_of(requests.begin(), requests.end(),
                               [&](const auto& request) { return request.method == (deleting ? u"DELETE"_s : u"POST"_s); });
        }));
        me.app().time().advance(3s);
        ASSERT_TRUE(me.app().waitForLocation(u"/sign-in"_s));
    }
}

TEST(MeTab, AResumeRefreshesTheOwnPostsOnlyWhileSignedIn) {
    // The test reports the app's states through this object, so nothing depends on whether the
    // real window has the focus.
    const auto lifecycle = std::make_shared<AppLifecycle>();
    MeTabApp me(MeApp::Options{.overrides = {appLifecycleProvider.overrideWithValue(lifecycle)}});
    me.openMeTab();
    ASSERT_TRUE(me.app().waitFor([&] { return me.ownPosts().has_value(); }));
    // The count is taken as a base, so the checks below measure what the resume adds.
    const int reads = me.postReads();
    lifecycle->report(AppLifecycleState::inactive);
    me.app().settle();
    EXPECT_EQ(me.postReads(), reads);
    lifecycle->report(AppLifecycleState::resumed);
    // Going inactive read nothing, and coming back reads the list once.
    ASSERT_TRUE(me.app().waitFor([&] { return me.postReads() == reads + 1; }));

    // Signed out, a tab that is still there reads and makes nothing.
    ASSERT_TRUE(me.tap(u"signOut"_s));
    ASSERT_TRUE(me.app().waitForLocation(u"/sign-in"_s));
    // Signing out took the app to another page, so a second tab is made by hand. It hangs under
    // the app's root to find the same providers and lifecycle.
    auto* left = new MeTab(me.app().window().findChild<AppRoot*>());
    lifecycle->report(AppLifecycleState::inactive);
    lifecycle->report(AppLifecycleState::resumed);
    me.app().settle();
    EXPECT_EQ(me.postReads(), reads + 1);
    // The resume must not create the list for an account that is signed out.
    EXPECT_FALSE(me.app().container().exists(postsPageProvider(me.userId())));
    // Removed by hand while the app still stands, so the extra tab doesn't outlive its part of the
    // test.
    delete left;
}

TEST(MeTab, AFailedDeletionShowsItsErrorAndItsWaitHoldsBothActionsUnderSignOut) {
    MeTabApp me;
    MeTab* tab = me.openMeTab();
    // A raw answer is used because the wait comes from a header: retry-after sets the five seconds
    // that the row counts down.
    Fault refused = Fault::answeringRaw(u"/v1/me"_s, 429, {{"Content-Type", "application/json"}, {"retry-after", "5"}},
                                        R"({"error":{"code":"RATE_LIMITED","message":"slow down"}})");
    refused.method = u"DELETE"_s;
    me.backend().failNext(refused);
    ASSERT_TRUE(me.tap(u"deleteAccount"_s));
    ASSERT_TRUE(me.clickInDialog(u"deleteContinue"_s));
    me.typeInDialog(u"deleteWord"_s, u"DELETE"_s);
    ASSERT_TRUE(me.clickInDialog(u"deleteConfirm"_s));
    // The action is over as soon as the guard is free. Rows that are still disabled below are held
    // by the wait, not by a running request.
    ASSERT_TRUE(me.app().waitFor([&] { return !tab->guard().busy(); }));
    // A refused deletion leaves the session alone, so the user is still signed in and can try
    // again.
    EXPECT_TRUE(std::holds_alternative<SignedIn>(me.app().state()));
    EXPECT_EQ(me.text(u"formError"_s), u"Too many attempts. Please wait a moment."_s);
    EXPECT_EQ(me.row(u"signOut"_s)->subtitleLabel()->text(), u"Try again in 5 s"_s);
    EXPECT_FALSE(me.row(u"signOut"_s)->isEnabled());
    EXPECT_FALSE(me.row(u"deleteAccount"_s)->isEnabled());

    // Exactly the announced wait. After it both rows work again and the line under Sign out is
    // hidden.
    me.app().time().advance(5s);
    me.app().settle();
    EXPECT_TRUE(me.row(u"signOut"_s)->isEnabled());
    EXPECT_TRUE(me.row(u"deleteAccount"_s)->isEnabled());
    EXPECT_FALSE(me.row(u"signOut"_s)->subtitleLabel()->isVisible());
}

TEST(MeTab, TheOwnPresenceShowsWhileOnlineUnlessTheUserHidesIt) {
    // Online needs the chat store open: in the shared folder another test process could
    // hold it.
    MeTabApp me(MeApp::Options{.ownChatFolders = true});
    me.openMeTab();
    ASSERT_TRUE(me.app().waitFor([&] { return me.shows(u"profileActiveNow"_s); }));
    // Hiding the status takes the label away while the connection stays up, and showing it again
    // brings it back without a new sign-in.
    me.update(ProfileUpdate{.showPresence = false});
    me.app().settle();
    EXPECT_FALSE(me.shows(u"profileActiveNow"_s));
    me.update(ProfileUpdate{.showPresence = true});
    ASSERT_TRUE(me.app().waitFor([&] { return me.shows(u"profileActiveNow"_s); }));

    // The chat connection drops: the tab hears it from the repository.
    me.backend().dropConnections();
    ASSERT_TRUE(me.app().waitFor([&] { return !me.shows(u"profileActiveNow"_s); }));
}
