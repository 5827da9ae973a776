/*
 * Runs the blocked-people screen in a PeopleWindow against the fixture's test backend and checks
 * the widgets found by key. Blocks and faults are set on the backend before the request they are
 * meant for, because a queued fault is taken by the next request to its path. The tests then wait
 * on a condition instead of a fixed delay, and read the screen's busy ids, the snack text and the
 * backend's own blocks to see that all three agree. The last tests build the page from the app's
 * route table and save screenshots of its states.
 */
#include "app/router/app_routes.h"
#include "core/ui/empty_state.h"
#include "core/ui/person_tile.h"
#include "core/ui/themed_text.h"
#include "features/people/people_api.h"
#include "features/people/people_fixture.h"
#include "features/people/people_window.h"
#include "features/people/ui/blocked_people_screen.h"
#include "people/people_area.h"
#include "support/wait_until.h"

#include <QFontInfo>
#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class BlockedPeopleScreenTest : public PeopleFixture {
protected:
    // The screen is a child of the window's root, so Qt's parent ownership deletes it. The
    // returned pointer is good only while the window lives.
    BlockedPeopleScreen* open(PeopleWindow& window) {
        auto* screen = new BlockedPeopleScreen(window.root());
        window.add(screen);
        return screen;
    }

    // Runs until what the screen shows has settled on condition, moving fake time so that
    // held answers come.
    bool waitFor(PeopleWindow& window, const std::function<bool()>& condition) {
        return waitUntil([&] {
            // Settling comes before the check, so condition judges the state after this step and
            // not the one before it.
            window.settle();
            return condition();
        });
    }

    // A missing widget and a hidden one both give false. A test that needs a row to be gone, not
    // just hidden, compares window.find with nullptr instead.
    static bool shown(PeopleWindow& window, const QString& key) {
        QWidget* widget = window.find(key);
        return widget && widget->isVisible();
    }

    // The keys carry the user's id: for id 7 the row is "blocked-7" and its button "unblock-7".
    QString row(qint64 userId) const { return u"blocked-"_s + QString::number(userId); }
    QString unblock(qint64 userId) const { return u"unblock-"_s + QString::number(userId); }
};

// Finds the route at path below the home shell's branch root.
const Route* homeRoute(const RouteTable& table, const QString& root, const QString& child) {
    // Looks only at the direct children of a shell's branches, not at routes nested deeper or
    // outside a shell. The result points into table, so table must outlive it; nullptr means no
    // such route.
    for (const RouteNode& node : table) {
        if (const auto* shell = std::get_if<ShellRoute>(&node)) {
            for (const Route& branch : shell->branches) {
                for (const Route& route : branch.routes) {
                    if (branch.path == root && route.path == child) {
                        return &route;
                    }
                }
            }
        }
    }
    return nullptr;
}

} // namespace

TEST_F(BlockedPeopleScreenTest, ListsThePeopleIBlockedAndAnUnblockedRowLeavesOnceTheListHasReloaded) {
    // Cy is blocked before Bo, which is what the order check below relies on.
    backend.people().block(me.id, cy.id);
    backend.people().block(me.id, bo.id);
    PeopleWindow window(overrides(), time);
    BlockedPeopleScreen* screen = open(window);
    ASSERT_TRUE(waitFor(window, [&] { return shown(window, row(bo.id)); }));
    EXPECT_EQ(window.find<ThemedText>(u"blockedTitle"_s)->text(), u"Blocked people"_s);
    // QFontInfo tells the family really used for drawing, so this fails when the font is asked for
    // but not loaded.
    EXPECT_EQ(QFontInfo(window.find<ThemedText>(u"blockedTitle"_s)->font()).family(), u"Manrope"_s);
    // The server's order: the first blocked first.
    auto* first = window.find<PersonTile>(row(cy.id));
    auto* second = window.find<PersonTile>(row(bo.id));
    // y() alone is relative to a widget's parent; mapping both to the root makes the two positions
    // comparable.
    EXPECT_LT(first->mapTo(window.root(), QPoint()).y(), second->mapTo(window.root(), QPoint()).y());
    EXPECT_EQ(first->titleLabel()->text(), u"Cy"_s);
    EXPECT_EQ(window.find<QPushButton>(unblock(cy.id))->text(), u"Unblock"_s);
    EXPECT_FALSE(shown(window, u"noBlocked"_s));
    EXPECT_FALSE(shown(window, u"blockedError"_s));

    // While its unblock is on the wire a row's button is off; another row's is not.
    backend.failNext(testbackend::Fault::delayed(u"/v1/blocks/%1"_s.arg(cy.id), std::chrono::seconds(2)));
    window.tap(unblock(cy.id));
    // One held answer means the request has reached the backend and is unanswered, so the checks
    // up to the advance see the row in mid-request.
    ASSERT_TRUE(waitFor(window, [&] { return backend.heldAnswers() == 1; }));
    EXPECT_EQ(screen->busyIds(), QSet<qint64>{cy.id});
    EXPECT_FALSE(window.find<QPushButton>(unblock(cy.id))->isEnabled());
    EXPECT_TRUE(window.find<QPushButton>(unblock(bo.id))->isEnabled());
    time->advance(std::chrono::seconds(2));
    // The row must be gone from the widget tree. The backend is checked next, so a row removed
    // without a real unblock would fail.
    ASSERT_TRUE(waitFor(window, [&] { return window.find(row(cy.id)) == nullptr; }));
    EXPECT_FALSE(backend.people().isBlocked(me.id, cy.id));
    EXPECT_TRUE(screen->busyIds().isEmpty());
    EXPECT_TRUE(shown(window, row(bo.id)));
    EXPECT_TRUE(window.snacks().currentText().isEmpty());
}

TEST_F(BlockedPeopleScreenTest, AFailedUnblockKeepsTheRowAndTellsWhy) {
    backend.people().block(me.id, cy.id);
    PeopleWindow window(overrides(), time);
    BlockedPeopleScreen* screen = open(window);
    ASSERT_TRUE(waitFor(window, [&] { return shown(window, row(cy.id)); }));
    backend.failNext(testbackend::Fault::failing(u"/v1/blocks/%1"_s.arg(cy.id), 503, u"UNAVAILABLE"_s));
    window.tap(unblock(cy.id));
    // Waits for both the snack and the end of the busy state, so the test does not depend on which
    // of them comes first.
    ASSERT_TRUE(waitFor(window, [&] { return !window.snacks().currentText().isEmpty() && screen->busyIds().isEmpty(); }));
    EXPECT_EQ(window.snacks().currentText(), u"Something went wrong. Please try again."_s);
    EXPECT_TRUE(shown(window, row(cy.id)));
    EXPECT_TRUE(window.find<QPushButton>(unblock(cy.id))->isEnabled());
    EXPECT_TRUE(backend.people().isBlocked(me.id, cy.id));
}

TEST_F(BlockedPeopleScreenTest, NobodyBlockedAndAFailedLoadEachHaveTheirOwnView) {
    // Queued before the window exists, so the screen's first load takes it. It is used up there,
    // and the retry below gets a normal answer: an empty list, as nobody was blocked.
    backend.failNext(testbackend::Fault::failing(u"/v1/blocks"_s, 500, u"SERVER_ERROR"_s));
    PeopleWindow window(overrides(), time, PeopleLook{.mongolian = true});
    open(window);
    ASSERT_TRUE(waitFor(window, [&] { return shown(window, u"blockedError"_s); }));
    EXPECT_EQ(window.find<EmptyState>(u"blockedError"_s)->titleLabel()->text(), u"Алдаа гарлаа. Дахин оролдоно уу"_s);
    EXPECT_EQ(window.find<QPushButton>(u"retry"_s)->text(), u"Дахин оролдох"_s);
    EXPECT_FALSE(shown(window, u"noBlocked"_s));

    window.tap(u"retry"_s);
    ASSERT_TRUE(waitFor(window, [&] { return shown(window, u"noBlocked"_s); }));
    EXPECT_EQ(window.find<EmptyState>(u"noBlocked"_s)->titleLabel()->text(), u"Блоклосон хүн алга"_s);
    EXPECT_FALSE(shown(window, u"blockedError"_s));
    EXPECT_FALSE(shown(window, u"blockedLoading"_s));
    EXPECT_EQ(window.find<ThemedText>(u"blockedTitle"_s)->text(), u"Блоклосон хүмүүс"_s);
}

TEST_F(BlockedPeopleScreenTest, TheMeTabOpensItAndItsBackGoesToTheMeTab) {
    const RouteTable table = appRouteTable();
    const Route* route = homeRoute(table, u"/home/me"_s, u"blocked"_s);
    ASSERT_NE(route, nullptr);
    PeopleWindow window(overrides(), time);
    // Calls the route's own builder, so the test covers what the route table opens and not a
    // screen made by hand.
    QWidget* page = route->builder(window.root(), RouteState{});
    EXPECT_NE(qobject_cast<BlockedPeopleScreen*>(page), nullptr);
    window.add(page);
    window.tap(u"blockedBack"_s);
    // Comparing the whole list also proves that the tap caused no second navigation.
    EXPECT_EQ(window.navigations, QStringList{u"go /home/me"_s});
}

TEST_F(BlockedPeopleScreenTest, ScreenshotsOfTheListEmptyAndFailedInEveryLook) {
    QStringList saved;
    // Two themes by two languages by three states gives twelve screenshots. EXPECT is used inside
    // so that one failing look does not stop the others.
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            const PeopleLook look{.mongolian = mongolian, .dark = dark};
            // Needed on each pass, because the pass before it ended with both people unblocked.
            backend.people().block(me.id, cy.id);
            backend.people().block(me.id, bo.id);
            {
                PeopleWindow window(overrides(), time, look);
                open(window);
                EXPECT_TRUE(waitFor(window, [&] { return shown(window, row(bo.id)); }));
                saved << window.screenshot(look.name(u"people-blocked-list"_s));
            }
            // Runs after the list window is closed, so the next window loads a list that is
            // already empty.
            runTask(BlocksApi(client).unblock(cy.id, std::nullopt));
            runTask(BlocksApi(client).unblock(bo.id, std::nullopt));
            {
                PeopleWindow window(overrides(), time, look);
                open(window);
                EXPECT_TRUE(waitFor(window, [&] { return shown(window, u"noBlocked"_s); }));
                saved << window.screenshot(look.name(u"people-blocked-empty"_s));
            }
            // Queued only once the empty window is gone; earlier, that window's load would have
            // taken the fault.
            backend.failNext(testbackend::Fault::failing(u"/v1/blocks"_s, 500, u"SERVER_ERROR"_s));
            {
                PeopleWindow window(overrides(), time, look);
                open(window);
                EXPECT_TRUE(waitFor(window, [&] { return shown(window, u"blockedError"_s); }));
                saved << window.screenshot(look.name(u"people-blocked-error"_s));
            }
        }
    }
    for (const QString& path : saved) {
        // QImage is null when the file is missing or can't be decoded, so this checks that a
        // readable picture was written.
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }
}
