/*
 * Shows the strip of friend suggestions in a test window and checks its cards, buttons and
 * messages, then checks the notifier behind it without a window. People are seeded as friends of
 * friends on the backend, the strip loads them, and taps on widgets found by name send requests or
 * dismissals back. Seeding and faults have to be in place before the window opens, because opening
 * the strip starts the load. Tests with a window use that window's container, while the notifier
 * test uses the fixture's.
 */
#include "core/net/api_error.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/section_header.h"
#include "core/ui/themed_text.h"
#include "features/people/friend_suggestions.h"
#include "features/people/friend_suggestions_strip.h"
#include "people/people_area.h"
#include "people_fixture.h"
#include "people_window.h"
#include "support/wait_until.h"

#include <QFontInfo>
#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class FriendSuggestionsTest : public PeopleFixture {
protected:
    // count friends of my friend Bo; the first two are also friends of Cy, made my friend
    // too, so that they come first with two friends in common.
    QList<qint64> seedSuggestions(int count, const QStringList& names = {}) {
        backend.people().befriend(me.id, cy.id);
        QList<qint64> ids;
        for (int i = 0; i < count; ++i) {
            // An empty name that was passed in is kept. The numbered default fills in where the
            // list has no entry.
            const QString name = i < names.size() ? names[i] : u"Suggested %1"_s.arg(i + 1);
            ids << backend.addUser(testbackend::NewUser{u"s%1@example.test"_s.arg(i + 1), {}, name}).id;
            backend.people().befriend(bo.id, ids.last());
            if (i < 2) {
                backend.people().befriend(cy.id, ids.last());
            }
        }
        // The ids are in the order the strip should show: the two with two friends in common, then
        // the rest as they were created.
        return ids;
    }

    FriendSuggestionsStrip* open(PeopleWindow& window) {
        // The window's root is the parent and deletes the strip, so the returned pointer is good
        // for as long as the window lives.
        auto* strip = new FriendSuggestionsStrip(window.root());
        window.add(strip, 0);
        // The posts' place under the strip.
        window.add(new QWidget(window.root()), 1);
        return strip;
    }

    bool waitFor(PeopleWindow& window, const std::function<bool()>& condition) {
        return waitUntil([&] {
            // Settling on every pass lets pending changes reach the widgets before the condition
            // looks at them.
            window.settle();
            return condition();
        });
    }

    static QString card(qint64 id) { return u"suggestion-"_s + QString::number(id); }
    static QString add(qint64 id) { return u"addSuggestion-"_s + QString::number(id); }
    static QString dismiss(qint64 id) { return u"dismissSuggestion-"_s + QString::number(id); }

    // Reads the cards from top to bottom by where they stand on the window, since the order in
    // which Qt lists the children need not be the order on screen.
    static QList<qint64> shownCards(PeopleWindow& window) {
        QList<std::pair<int, qint64>> placed;
        for (QWidget* widget : window.root()->findChildren<QWidget*>()) {
            // The hyphen matters: it keeps out the name labels, which begin with
            // "suggestionName-".
            if (widget->objectName().startsWith(u"suggestion-"_s) && widget->isVisible()) {
                // The prefix "suggestion-" is 11 characters long, so what follows from there on is
                // the user's id.
                placed << std::pair{widget->mapTo(window.root(), QPoint()).y(), widget->objectName().mid(11).toLongLong()};
            }
        }
        std::sort(placed.begin(), placed.end());
        QList<qint64> ids;
        for (const auto& [y, id] : placed) {
            ids << id;
        }
        return ids;
    }
};

} // namespace

TEST_F(FriendSuggestionsTest, TwelveSuggestionsShowTenCardsAndAnAddBringsTheEleventh) {
    const QList<qint64> ids = seedSuggestions(12);
    PeopleWindow window(overrides(), time);
    FriendSuggestionsStrip* strip = open(window);
    ASSERT_TRUE(waitFor(window, [&] { return strip->isVisible() && !shownCards(window).isEmpty(); }));
    // Ten of the twelve have a card. The other two are loaded already and wait for a place.
    EXPECT_EQ(shownCards(window), ids.mid(0, 10));
    EXPECT_TRUE(window.find(u"peopleToKnow"_s)->isVisible());
    auto* header = window.root()->findChild<SectionHeader*>();
    EXPECT_EQ(header->titleLabel()->text(), u"People to know"_s);
    EXPECT_EQ(window.find<QPushButton>(u"peopleToKnowSeeAll"_s)->text(), u"See all"_s);
    auto* name = window.find<ThemedText>(u"suggestionName-%1"_s.arg(ids[0]));
    EXPECT_EQ(name->text(), u"Suggested 1"_s);
    EXPECT_EQ(QFontInfo(name->font()).family(), u"Manrope"_s);
    // Collects every text of a card, the name included, so the checks ask whether the line is
    // among them.
    const auto mutualOf = [&](qint64 id) {
        QStringList texts;
        for (ThemedText* text : window.find(card(id))->findChildren<ThemedText*>()) {
            texts << text->text();
        }
        return texts;
    };
    EXPECT_TRUE(mutualOf(ids[0]).contains(u"2 mutual friends"_s));
    // The first person is known through both Bo and Cy, the third through Bo alone, which also
    // covers the singular wording.
    EXPECT_TRUE(mutualOf(ids[2]).contains(u"1 mutual friend"_s));
    EXPECT_EQ(window.find<QPushButton>(add(ids[0]))->text(), u"Add friend"_s);
    EXPECT_EQ(window.find<RvIconButton>(dismiss(ids[0]))->toolTip(), u"Not interested"_s);

    // While the request is on the wire the card's buttons are off; the others are not.
    backend.failNext(testbackend::Fault::delayed(u"/v1/friends/requests"_s, std::chrono::seconds(2)));
    window.tap(add(ids[0]));
    // The request has reached the backend and its answer is held until the test clock moves, so
    // the busy state can be checked without a race.
    ASSERT_TRUE(waitFor(window, [&] { return backend.heldAnswers() == 1; }));
    EXPECT_FALSE(window.find<QPushButton>(add(ids[0]))->isEnabled());
    EXPECT_FALSE(window.find<RvIconButton>(dismiss(ids[0]))->isEnabled());
    EXPECT_TRUE(window.find<QPushButton>(add(ids[1]))->isEnabled());
    time->advance(std::chrono::seconds(2));
    // The card is removed rather than hidden, so looking it up by name finds nothing.
    ASSERT_TRUE(waitFor(window, [&] { return window.find(card(ids[0])) == nullptr; }));
    // Cards two to eleven: the eleventh person moved up into the free place, and the twelfth still
    // waits.
    EXPECT_EQ(shownCards(window), ids.mid(1, 10));
    EXPECT_TRUE(backend.people().hasRequest(me.id, ids[0]));
    EXPECT_TRUE(strip->busyIds().isEmpty());
    EXPECT_TRUE(window.snacks().currentText().isEmpty());
    // The list changes here only: the server is not asked again.
    EXPECT_EQ(backend.received(u"/v1/friends/suggestions"_s).size(), 1);

    window.tap(u"peopleToKnowSeeAll"_s);
    EXPECT_EQ(window.navigations, QStringList{u"go /home/chats/find"_s});
}

TEST_F(FriendSuggestionsTest, AFailedAddKeepsTheCardAndShowsWhyInTheErrorColour) {
    const QList<qint64> ids = seedSuggestions(2);
    PeopleWindow window(overrides(), time);
    FriendSuggestionsStrip* strip = open(window);
    ASSERT_TRUE(waitFor(window, [&] { return shownCards(window).size() == 2; }));
    // Meanwhile the person blocked me.
    backend.people().block(ids[1], me.id);
    window.tap(add(ids[1]));
    // Waits for the message and for the end of the busy state together, so the checks don't depend
    // on which comes first.
    ASSERT_TRUE(waitFor(window, [&] { return !window.snacks().currentText().isEmpty() && strip->busyIds().isEmpty(); }));
    EXPECT_EQ(window.snacks().currentText(), u"You can't add this person as a friend"_s);
    EXPECT_EQ(window.snacks().currentTone(), SnackBarHost::Tone::error);
    // Both cards stay in their places, and the button of the refused one works again for another
    // try.
    EXPECT_EQ(shownCards(window), ids);
    EXPECT_TRUE(window.find<QPushButton>(add(ids[1]))->isEnabled());
}

TEST_F(FriendSuggestionsTest, DismissingTheLastSuggestionHidesTheWholeStrip) {
    // Someone without a name: an empty name beside the avatar.
    const QList<qint64> ids = seedSuggestions(1, {QString()});
    // The Mongolian look makes the button and the message below appear in that language.
    PeopleWindow window(overrides(), time, PeopleLook{.mongolian = true});
    FriendSuggestionsStrip* strip = open(window);
    ASSERT_TRUE(waitFor(window, [&] { return shownCards(window) == ids; }));
    EXPECT_TRUE(window.find<ThemedText>(u"suggestionName-%1"_s.arg(ids[0]))->text().isEmpty());
    // The avatar has to be there even without a name to go with it.
    EXPECT_NE(window.find(card(ids[0]))->findChild<ProfileAvatar*>(), nullptr);
    EXPECT_EQ(window.find<QPushButton>(add(ids[0]))->text(), u"Найз нэмэх"_s);

    window.tap(dismiss(ids[0]));
    ASSERT_TRUE(waitFor(window, [&] { return !strip->isVisible(); }));
    EXPECT_EQ(window.snacks().currentText(), u"Санал болголтыг хаслаа"_s);
    EXPECT_EQ(window.snacks().currentTone(), SnackBarHost::Tone::normal);
    // Asks the server afresh, which shows that the dismissal was stored there and not just applied
    // to the strip.
    EXPECT_TRUE(runTask(UsersApi(client).suggestions()).isEmpty());
}

TEST_F(FriendSuggestionsTest, WhileLoadingAndAfterAFailedLoadTheStripShowsNothing) {
    seedSuggestions(3);
    backend.failNext(testbackend::Fault::failing(u"/v1/friends/suggestions"_s, 500, u"SERVER_ERROR"_s));
    PeopleWindow window(overrides(), time);
    FriendSuggestionsStrip* strip = open(window);
    // Checked straight after opening, while the first load has not been answered.
    EXPECT_FALSE(strip->isVisible());
    ASSERT_TRUE(waitFor(window, [&] { return window.container().read(friendSuggestionsProvider).hasError(); }));
    // The provider holds the error by now. Settling gives the strip its chance to react before it
    // is checked again.
    window.settle();
    EXPECT_FALSE(strip->isVisible());
    EXPECT_TRUE(shownCards(window).isEmpty());
    // The load was not started by a tap, and its failure brings up no message.
    EXPECT_TRUE(window.snacks().currentText().isEmpty());
}

TEST_F(FriendSuggestionsTest, TheNotifierDropsAPersonOnlyFromTheListItHolds) {
    const QList<qint64> ids = seedSuggestions(3);
    // Nothing held yet: nothing to drop, and nothing is asked.
    Subscription held = container->listen(friendSuggestionsProvider, [](const auto&, const auto&) {});
    // The list is still loading, so this has no effect: all three people are in it once it
    // arrives.
    container->read(friendSuggestionsProvider.notifier()).dropUser(ids[0]);
    const QList<FriendSuggestion> loaded = runTask(container->readFuture(friendSuggestionsProvider));
    ASSERT_EQ(loaded.size(), 3);
    EXPECT_EQ(loaded[0], (FriendSuggestion{ids[0], u"Suggested 1"_s, std::nullopt, 2}));
    container->read(friendSuggestionsProvider.notifier()).dropUser(ids[1]);
    ASSERT_EQ(container->read(friendSuggestionsProvider).value().size(), 2);
    // With the middle one of three gone, the third person moves up to index 1.
    EXPECT_EQ(container->read(friendSuggestionsProvider).value()[1].id, ids[2]);

    // A failed dismissal changes nothing.
    backend.failNext(testbackend::Fault::failing(u"/v1/friends/suggestions/%1/dismiss"_s.arg(ids[2]), 500, u"SERVER_ERROR"_s));
    // The error reaches the caller, and the person stays in the list because the server did not
    // accept the dismissal.
    EXPECT_THROW(runTask(container->read(friendSuggestionsProvider.notifier()).dismiss(ids[2])), ApiError);
    EXPECT_EQ(container->read(friendSuggestionsProvider).value().size(), 2);
}

TEST_F(FriendSuggestionsTest, ScreenshotsOfTheStripInEveryLook) {
    seedSuggestions(3, {u"Анужин Бат"_s, u"Temuulen Dorj"_s, u"Sarnai"_s});
    QStringList saved;
    for (const bool dark : {false, true}) {
        // Two themes by two languages give four looks, each with a window of its own.
        for (const bool mongolian : {false, true}) {
            const PeopleLook look{.mongolian = mongolian, .dark = dark};
            PeopleWindow window(overrides(), time, look);
            open(window);
            EXPECT_TRUE(waitFor(window, [&] { return shownCards(window).size() == 3; }));
            if (mongolian) {
                EXPECT_EQ(window.root()->findChild<SectionHeader*>()->titleLabel()->text(), u"Таньж магадгүй хүмүүс"_s);
            }
            saved << window.screenshot(look.name(u"people-suggestions-strip"_s));
        }
    }
    for (const QString& path : saved) {
        // A path that can't be read as an image loads as a null QImage. This proves that the
        // picture was written, not that it looks right.
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }
}
