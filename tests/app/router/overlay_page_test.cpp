/*
 * Runs the app in an AppFixture window and checks how pages that open over the home are framed,
 * dimmed and closed. A test pushes a location, moves the fixture's own clock by the overlay
 * durations, then looks at the widget tree and the router's location. The two must be read
 * separately, because the location changes at once while the widgets stay until their fade ends.
 * Window width decides the form: from 1100 pixels the find and new-group pages sit in a dialog
 * card, below that they fill the window. The last tests save screenshots and follow one page's
 * visibility signal.
 */
#include "app/router/app_fixture.h"
#include "app/router/app_router.h"
#include "app/router/route_page_frame.h"
#include "core/ui/dialog_card.h"
#include "core/ui/page_visibility.h"
#include "features/people/ui/search_screen.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// Searches the whole tree below the window by object name, so null means that no card exists at
// all. Look it up again after a resize, since the card comes and goes with the width while the
// page stays.
QWidget* dialogCardOf(AppFixture& app) {
    return app.window().findChild<QWidget*>(QStringLiteral("rvDialogCard"));
}

// Starts at the screen itself and climbs through its parents to the nearest frame. A null screen
// skips the loop and gives null, so callers can pass a lookup result straight in and assert on the
// frame alone.
RoutePageFrame* frameOf(QWidget* screen) {
    for (QWidget* at = screen; at; at = at->parentWidget()) {
        if (auto* frame = qobject_cast<RoutePageFrame*>(at)) {
            return frame;
        }
    }
    return nullptr;
}

} // namespace

TEST(OverlayPages, FindIsAFullPageBelowTheWideWidthAndADialogCardFromIt) {
    {
        // 1099 is the last width that gives a full page and 1100 the first that gives a card, so
        // the two halves pin the edge to one pixel. The inner block destroys this app before the
        // second one is built.
        AppFixture app(AppFixture::Options{.size = {1099, 800}});
        app.push(QStringLiteral("/home/chats/find"));
        EXPECT_NE(app.shownScreen(QStringLiteral("FindPeopleScreen")), nullptr);
        EXPECT_EQ(dialogCardOf(app), nullptr);
        EXPECT_EQ(app.shownScreen(QStringLiteral("ChatsTabScreen")), nullptr);
    }
    AppFixture app(AppFixture::Options{.size = {1100, 800}});
    app.push(QStringLiteral("/home/chats/find"));
    QWidget* find = app.shownScreen(QStringLiteral("FindPeopleScreen"));
    ASSERT_NE(find, nullptr);
    QWidget* card = dialogCardOf(app);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isAncestorOf(find));
    EXPECT_LE(card->width(), 560);
    // The home stays in sight below the barrier.
    EXPECT_NE(app.shownScreen(QStringLiteral("ChatsTabScreen")), nullptr);
    // The barrier is the page's own frame: it covers the home and carries the name that assistive
    // tools read for closing the page.
    RoutePageFrame* frame = frameOf(find);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isOverlay());
    EXPECT_EQ(frame->accessibleName(), QStringLiteral("Dismiss"));
}

TEST(OverlayPages, ADialogFadesInAndClosesWhenTheDimmedAreaIsClicked) {
    AppFixture app(AppFixture::Options{.size = {1280, 800}});
    app.push(QStringLiteral("/home/chats/find"));
    RoutePageFrame* frame = frameOf(app.shownScreen(QStringLiteral("FindPeopleScreen")));
    ASSERT_NE(frame, nullptr);
    // The fade runs as a graphics effect on the frame and exists only while the page enters. Once
    // the enter duration has passed the effect must be gone.
    EXPECT_NE(frame->graphicsEffect(), nullptr);
    app.time().advance(kOverlayEnterDuration);
    EXPECT_EQ(frame->graphicsEffect(), nullptr);

    // Inside the card nothing happens.
    const QRect card = dialogCardOf(app)->geometry().translated(dialogCardOf(app)->parentWidget()->mapTo(&app.window(), QPoint()));
    app.clickAt(card.center());
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats/find"));

    // A QPointer turns null when its widget is destroyed, so the checks below can ask whether the
    // screen still lives without touching freed memory.
    QPointer<QWidget> find = app.shownScreen(QStringLiteral("FindPeopleScreen"));
    // Ten pixels left of the card, at its middle height, is still inside the window but on the
    // dimmed area. The card's rectangle was mapped to window coordinates first, because its
    // geometry is relative to its parent.
    app.clickAt(QPoint(card.left() - 10, card.center().y()));
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
    // It fades out before it goes.
    ASSERT_FALSE(find.isNull());
    app.time().advance(kOverlayExitDuration / 2);
    app.settle();
    EXPECT_FALSE(find.isNull());
    // With the half before it, one and a half exit durations have now passed, so the check does
    // not hang on the exact last tick of the fade.
    app.time().advance(kOverlayExitDuration);
    app.settle();
    EXPECT_TRUE(find.isNull());
    EXPECT_EQ(dialogCardOf(app), nullptr);
}

TEST(OverlayPages, ResizingAcrossTheWideWidthKeepsTheOpenPage) {
    AppFixture app(AppFixture::Options{.size = {1100, 800}});
    app.push(QStringLiteral("/home/chats/new-group"));
    QPointer<QWidget> newGroup = app.shownScreen(QStringLiteral("NewGroupScreen"));
    ASSERT_NE(newGroup, nullptr);
    ASSERT_NE(dialogCardOf(app), nullptr);

    // The width goes from 1100 down to 1000 and later up to 1200, which crosses the edge once in
    // each direction.
    app.window().resize(1000, 800);
    app.settle();
    // The same pointer shows that the screen was moved into another frame and not built anew. A
    // rebuilt screen would lose what the user had entered, and newGroup would have turned null.
    EXPECT_EQ(app.shownScreen(QStringLiteral("NewGroupScreen")), newGroup.data());
    EXPECT_EQ(dialogCardOf(app), nullptr);
    EXPECT_EQ(app.shownScreen(QStringLiteral("ChatsTabScreen")), nullptr);

    app.window().resize(1200, 800);
    app.settle();
    EXPECT_EQ(app.shownScreen(QStringLiteral("NewGroupScreen")), newGroup.data());
    ASSERT_NE(dialogCardOf(app), nullptr);
    EXPECT_TRUE(dialogCardOf(app)->isAncestorOf(newGroup));
}

TEST(OverlayPages, SearchIsAPanelOverTheWholeHome) {
    AppFixture app(AppFixture::Options{.size = {1280, 800}});
    app.push(QStringLiteral("/home/search"));
    app.time().advance(kOverlayEnterDuration);
    auto* search = qobject_cast<SearchScreen*>(app.shownScreen(QStringLiteral("SearchScreen")));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isFloating());
    // Search draws its own floating panel, so it must not be wrapped in a dialog card as well.
    EXPECT_EQ(dialogCardOf(app), nullptr);
    EXPECT_NE(app.window().findChild<QWidget*>(QStringLiteral("homeShell")), nullptr);
    EXPECT_TRUE(app.window().findChild<QWidget*>(QStringLiteral("homeShell"))->isVisible());

    // The panel floats in the middle; around it lies the barrier.
    const QRect panel = search->panelGeometry().translated(search->mapTo(&app.window(), QPoint()));
    // In a window 1280 wide, a centred panel of at most 640 leaves at least 320 pixels on each
    // side, so the click 40 pixels to its left lands on the barrier.
    EXPECT_LE(panel.width(), 640);
    app.clickAt(panel.center());
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/search"));
    app.clickAt(QPoint(panel.left() - 40, panel.center().y()));
    EXPECT_EQ(app.router().location(), QStringLiteral("/home/chats"));
}

// Saves each shot in light and in dark, ten images in all. The test fails only when an image can't
// be saved; the pictures are not compared with anything.
TEST(RoutedPages, Screenshots) {
    struct Shot {
        const char* name;
        SessionState session;
        const char* location;
        QSize size;
    };
    const Shot shots[] = {
        {"sign-in", SignedOut{}, "/sign-in", {900, 700}},
        {"home-room", signedIn(), "/home/chats/room?id=7", {900, 700}},
        {"find-dialog", signedIn(), "/home/chats/find", {1280, 800}},
        {"search-panel", signedIn(), "/home/search", {1280, 800}},
        {"error", signedIn(), "/home/nowhere", {900, 700}},
    };
    for (const bool dark : {false, true}) {
        for (const Shot& shot : shots) {
            AppFixture app(AppFixture::Options{.session = shot.session, .size = shot.size, .dark = dark});
            app.push(QString::fromUtf8(shot.location));
            // Without this step an overlay would be caught at the start of its fade.
            app.time().advance(kOverlayEnterDuration);
            app.settle();
            const QString name = QStringLiteral("%1-%2.png").arg(QString::fromUtf8(shot.name), dark ? QStringLiteral("dark")
                                                                                                    : QStringLiteral("light"));
            EXPECT_TRUE(app.window().grab().save(screenshotPath(name))) << name.toStdString();
        }
    }
}

TEST(RoutedPages, APageKnowsWhetherItIsInSightAndHearsWhenThatChanges) {
    AppFixture app;
    app.go(QStringLiteral("/home/chats/find/contacts"));
    QWidget* contacts = app.shownScreen(QStringLiteral("ContactsMatchScreen"));
    ASSERT_NE(contacts, nullptr);
    PageVisibility* visibility = PageVisibility::of(contacts);
    ASSERT_NE(visibility, nullptr);
    EXPECT_TRUE(visibility->isShown());
    // Going to contacts also builds the find page below it. That page exists but is covered, hence
    // existingScreen() here and not shownScreen().
    EXPECT_FALSE(PageVisibility::of(app.existingScreen(QStringLiteral("FindPeopleScreen")))->isShown());
    QList<bool> heard;
    QObject::connect(visibility, &PageVisibility::shownChanged, [&](bool shown) { heard << shown; });

    app.push(QStringLiteral("/home/chats/user?id=5"));
    EXPECT_FALSE(visibility->isShown());
    app.router().pop();
    app.settle();
    EXPECT_TRUE(visibility->isShown());
    app.router().goBranch(1);
    app.settle();
    EXPECT_FALSE(visibility->isShown());
    // One signal for each change: false when the user page covers it, true after the pop, false
    // when branch 1 is selected. Comparing the whole list also catches repeated signals.
    EXPECT_EQ(heard, (QList<bool>{false, true, false}));
}
