// Two apps on one test backend on fake time: Ada video-calls Bo from their room's header
// and nobody answers; a minute later Bo's room shows the missed call's card in the error
// colour and his Missed list has it; Bo calls back from the card, Ada answers, they talk
// and Ada hangs up; both calls tabs list the call with its length.
#include "app/router/app_router.h"
#include "chat/chat_rooms.h"
#include "core/theme/app_palette.h"
#include "core/ui/themed_text.h"
#include "e2e/app_under_test.h"
#include "e2e/call_test_media.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_log_rows.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_providers.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/call_card_overlays.h"
#include "features/chat/ui/chat_room_screen.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Used for seeding the two accounts and again by signIn, which must agree.
const QString kPassword = u"harbour7light"_s;

// Holds the backend, the clock and both apps for the test. Members are destroyed in reverse order,
// so the apps, declared last, go before the backend they are connected to.
class MissedCallEndToEnd : public ::testing::Test {
protected:
    // Starts only the backend. Users, room and apps stay empty until the test body fills them.
    MissedCallEndToEnd() { backend.start(); }

    // The media stack is handed over to the app, so each call needs one of its own.
    std::unique_ptr<AppUnderTest> signIn(const testbackend::SeededUser& user, std::shared_ptr<WebRtcStack> media) {
        return signInCallApp(backend, time, user.email, kPassword, std::move(media), QSize(900, 700));
    }

    static std::shared_ptr<CallController> controllerOf(AppUnderTest& app) { return app.container().read(callControllerProvider); }

    // Moves the shared clock on with both apps taking part. It dereferences both pointers, so
    // neither app may be missing when it is called.
    void pass(std::chrono::milliseconds span) { passCallTime(*time, span, *adaApp, *boApp); }

    bool openRoom(AppUnderTest& app) { return openCallRoom(app, room); }

    // Paints the open room's messages now, which places the views over its call cards.
    static void repaintMessages(AppUnderTest& app) {
        // Does nothing while no room is open, which makes it harmless inside a wait.
        if (auto* screen = app.shown<ChatRoomScreen>(u"ChatRoomScreen"_s)) {
            // repaint paints before it returns, while update would only queue the work and leave
            // the overlays unplaced when the caller looks for them.
            screen->messageList()->viewport()->repaint();
        }
    }

    // The row of the call in the app's calls tab, on the filter given.
    CallLogRow* callsTabRow(AppUnderTest& app, const QString& callId, const QString& filter) {
        // Goes to the tab, waits until the filter can be seen, chooses it and waits for the row.
        // Answers null if either wait runs out. The row is a widget of the app, so callers use it
        // without owning it.
        app.router().go(u"/home/calls"_s);
        if (!app.waitForLocation(u"/home/calls"_s) || !app.waitFor([&] { return app.shown(filter) != nullptr; })) {
            return nullptr;
        }
        app.click(filter);
        CallLogRow* row = nullptr;
        // The condition stores what it finds, so row holds the widget when the wait succeeds and
        // null when it runs out.
        app.waitFor([&] { return (row = app.shown<CallLogRow>(u"call-"_s + callId)) != nullptr; });
        return row;
    }

    // Must stay above backend, whose initialiser copies this pointer.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    testbackend::SeededUser ada;
    testbackend::SeededUser bo;
    qint64 room = 0;
    std::unique_ptr<AppUnderTest> adaApp;
    std::unique_ptr<AppUnderTest> boApp;
};

// Follows two calls in one room: the first rings out and is checked on Bo's card and in his Missed
// list, the second is started from that card and checked by its length. The ids of both calls are
// noted while they are up, because cards and rows are found by id.
TEST_F(MissedCallEndToEnd, AdaCallsNobodyAnswersBoCallsBackFromTheCardAndBothTabsListTheCall) {
    ada = backend.addSignInUser({u"ada@example.test"_s, kPassword, u"Ada"_s});
    bo = backend.addSignInUser({u"bo@example.test"_s, kPassword, u"Bo"_s});
    room = backend.chatRooms().directRoom(ada.id, bo.id);
    backend.chatRooms().addMessage(room, ada.id, u"Call you in a minute"_s, u"m1"_s, {}, time->now());
    adaApp = signIn(ada, callTestMedia(440, u"red"_s));
    boApp = signIn(bo, callTestMedia(660, u"blue"_s));
    ASSERT_TRUE(openRoom(*adaApp));
    ASSERT_TRUE(openRoom(*boApp));
    ASSERT_TRUE(adaApp->waitFor([&] { return adaApp->click(u"videoCall"_s); }));
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"incomingCall"_s) != nullptr; }));
    // Read while the call is still ringing. The id stays empty if there is no call, and the next
    // line then stops the test before it could search for a card with no id.
    const QString missedId = controllerOf(*adaApp)->call() ? controllerOf(*adaApp)->call()->id : QString();
    ASSERT_FALSE(missedId.isEmpty());

    // Nobody answers for a minute.
    pass(60s);
    ASSERT_TRUE(boApp->waitFor([&] {
        return controllerOf(*adaApp)->phase() == CallPhase::ended && controllerOf(*boApp)->phase() == CallPhase::ended;
    }));
    // Lets the time of the ended view run out on the shared clock; the call screens are expected
    // to be gone only after that.
    pass(kEndedViewAccessible);
    ASSERT_TRUE(boApp->waitFor([&] { return boApp->shown(u"incomingCall"_s) == nullptr && boApp->shown(u"callScreen"_s) == nullptr; }));
    CallCardView* card = nullptr;
    ASSERT_TRUE(boApp->waitFor([&] {
        // Painting places the card views, so each try repaints before it looks for the card.
        repaintMessages(*boApp);
        card = boApp->shown<CallCardView>(u"callCard-"_s + missedId);
        return card != nullptr;
    }));
    EXPECT_EQ(card->card().title, u"Missed video call"_s);
    EXPECT_TRUE(card->card().missed);
    EXPECT_EQ(card->button()->text(), u"Call back"_s);
    const QImage shot = boApp->window().grab().toImage();
    // The strip of the card that holds the title, in window coordinates to match the grabbed
    // picture. It starts 64 to the right and stops 12 short of the card's edge, since 64 + (width
    // - 76) = width - 12. A card 300 wide gives columns 64 to 287 of the card.
    const QRect title = QRect(card->mapTo(&boApp->window(), QPoint(64, 8)), QSize(card->width() - 76, 24));
    const QColor danger = AppPalette::light().danger;
    bool inDanger = false;
    // Stops at the first matching pixel, since one is enough to show the colour is in use.
    for (int y = title.top(); y <= title.bottom() && !inDanger; ++y) {
        for (int x = title.left(); x <= title.right() && !inDanger; ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // Glyph edges are blended with the background, so each channel may be off by up to 11:
            // for a value of 200, 189 to 211 pass.
            inDanger = std::abs(pixel.red() - danger.red()) < 12 && std::abs(pixel.green() - danger.green()) < 12 &&
                       std::abs(pixel.blue() - danger.blue()) < 12;
        }
    }
    EXPECT_TRUE(inDanger) << "the missed card's title is in the error colour";
    boApp->screenshot(u"missed-call-e2e-bo-card"_s);
    // Ada's own card of the same call is no missed one.
    ASSERT_TRUE(adaApp->waitFor([&] {
        repaintMessages(*adaApp);
        auto* own = adaApp->shown<CallCardView>(u"callCard-"_s + missedId);
        return own && !own->card().missed && own->button()->text() == u"Call again"_s;
    }));

    // This leaves the room for the calls tab, so the room has to be opened again before the card
    // can be used.
    CallLogRow* missedRow = callsTabRow(*boApp, missedId, u"callsMissed"_s);
    ASSERT_NE(missedRow, nullptr);
    EXPECT_EQ(missedRow->summary()->text(), u"Missed video call"_s);
    boApp->screenshot(u"missed-call-e2e-bo-missed-list"_s);

    // Bo calls back from the card; Ada answers, they talk, Ada hangs up.
    ASSERT_TRUE(openRoom(*boApp));
    ASSERT_TRUE(boApp->waitFor([&] {
        repaintMessages(*boApp);
        // The click is itself the condition: it is tried after each repaint until it succeeds.
        return boApp->click(u"callCardAgain"_s);
    }));
    ASSERT_TRUE(adaApp->waitFor([&] { return adaApp->shown(u"incomingCall"_s) != nullptr; }));
    // Nothing in the test picks a kind for the second call; it has to follow the missed one, which
    // was a video call.
    EXPECT_EQ(controllerOf(*boApp)->kind(), CallKind::video);
    const QString backId = controllerOf(*boApp)->call()->id;
    ASSERT_TRUE(adaApp->click(u"callAccept"_s));
    ASSERT_TRUE(adaApp->waitFor([&] {
        // Both sides must be active before time is passed, or part of the 74 seconds would go to
        // connecting instead of talking.
        return controllerOf(*adaApp)->phase() == CallPhase::active && controllerOf(*boApp)->phase() == CallPhase::active;
    }));
    pass(74s);
    ASSERT_TRUE(adaApp->click(u"callHangup"_s));
    ASSERT_TRUE(boApp->waitFor([&] { return controllerOf(*boApp)->phase() == CallPhase::ended; }));
    pass(kEndedViewAccessible);

    for (AppUnderTest* app : {adaApp.get(), boApp.get()}) {
        CallLogRow* row = callsTabRow(*app, backId, u"callsAll"_s);
        ASSERT_NE(row, nullptr);
        // 74 seconds is 1:14. Only the start "1:1" is compared, so 1:10 to 1:19 pass and a few
        // seconds of difference do no harm. The wait allows for a row that shows up before its
        // length is known.
        EXPECT_TRUE(app->waitFor([&] { return row->summary()->text().startsWith(u"Video call · 1:1"_s); }))
            << row->summary()->text().toStdString();
    }
    adaApp->screenshot(u"missed-call-e2e-ada-calls-tab"_s);
    boApp->screenshot(u"missed-call-e2e-bo-calls-tab"_s);
}

} // namespace
} // namespace ravolin::test
