// The group call screens on a controller with fake media and a scripted server: the
// status lines, the grid's shapes, the tiles, the controls, and screenshots for review.
#include "call_ui_host.h"
#include "group_call_fixture.h"

#include "core/async/time_providers.h"
#include "core/l10n/app_localizations.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"
#include "features/calls/call_control_button.h"
#include "features/calls/call_texts.h"
#include "features/calls/group_call_parts.h"
#include "features/calls/group_call_view.h"
#include "support/wait_until.h"

#include <QFileInfo>
#include <QFontInfo>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Checks the group call texts, grid geometry and widgets. The first two tests call plain
// functions; the others bring the fixture's controller into a state, show a view on a host and
// read the widgets back by key. Host and controller share one FakeTime, because the clock and the
// level sampling go by it. After a change the tests settle time first and the host second, so the
// controller's work is done before widgets are read. The gallery class sets up scenes on the same
// kind of controller and saves each in several looks.
const AppLocalizationsEn kEnglish;
const AppLocalizationsMn kMongolian;

// The English text doubles as the row's label, so a failure in the Mongolian text is reported
// under it too.
struct StatusCase {
    GroupCallStatusInputs inputs;
    const char* english;
    const char* mongolian;
};

GroupCallStatusInputs status(GroupCallPhase phase, CallKind kind = CallKind::voice) {
    GroupCallStatusInputs inputs;
    inputs.phase = phase;
    inputs.kind = kind;
    // The spaces around the name are deliberate: the expected "Calling Hikers…" holds only if the
    // status text trims it.
    inputs.roomName = u"  Hikers "_s;
    return inputs;
}
// In the call with linked left at its default, which is what makes a text appear at all. With
// rings false the line says nobody else is here; with rings true, startedByMe picks between
// calling the group and waiting for others.
GroupCallStatusInputs alone(bool rings, bool startedByMe) {
    GroupCallStatusInputs inputs = status(GroupCallPhase::inCall);
    inputs.rings = rings;
    inputs.startedByMe = startedByMe;
    return inputs;
}
GroupCallStatusInputs ended(std::optional<GroupCallProblem> problem, std::optional<CallEndReason> reason) {
    GroupCallStatusInputs inputs = status(GroupCallPhase::ended);
    inputs.problem = problem;
    inputs.endReason = reason;
    return inputs;
}

TEST(GroupCallTexts, TheStatusLineFollowsThePhaseTheLinksAndWhoStarted) {
    // The same inputs as the "Calling Hikers…" row except for linked, so the link alone is what
    // removes the text.
    GroupCallStatusInputs linked = alone(true, true);
    linked.linked = true;
    // The row for a full call also carries hangup as its end reason and still reads "Call is
    // full": a problem wins over the reason. Without a problem, missed and cancelled share one
    // text, and hangup or no reason at all reads as a plain end.
    const StatusCase cases[] = {
        {status(GroupCallPhase::incoming, CallKind::video), "Group video call", "Групп видео дуудлага"},
        {status(GroupCallPhase::incoming), "Group voice call", "Групп дуут дуудлага"},
        {status(GroupCallPhase::joining), "Connecting…", "Холбогдож байна…"},
        {alone(false, true), "You're the only one here", "Энд зөвхөн та байна"},
        {alone(true, true), "Calling Hikers…", "Hikers руу залгаж байна…"},
        {alone(true, false), "Waiting for others…", "Бусдыг хүлээж байна…"},
        {ended(GroupCallProblem::full, CallEndReason::hangup), "Call is full", "Дуудлага дүүрсэн байна"},
        {ended(GroupCallProblem::busy, {}), "You're in another call", "Та өөр дуудлагад байна"},
        {ended(GroupCallProblem::removed, {}), "You're no longer in this group", "Та энэ группт байхаа больсон"},
        {ended(GroupCallProblem::movedElsewhere, {}), "You joined from another device", "Та өөр төхөөрөмжөөс нэгдсэн"},
        {ended(GroupCallProblem::failed, {}), "Connection lost", "Холболт тасарлаа"},
        {ended(GroupCallProblem::refused, {}), "You can't join this call", "Та энэ дуудлагад нэгдэх боломжгүй"},
        {ended({}, CallEndReason::missed), "No one joined", "Хэн ч нэгдсэнгүй"},
        {ended({}, CallEndReason::cancelled), "No one joined", "Хэн ч нэгдсэнгүй"},
        {ended({}, CallEndReason::hangup), "Call ended", "Дуудлага дууслаа"},
        {ended({}, {}), "Call ended", "Дуудлага дууслаа"},
    };
    for (const StatusCase& entry : cases) {
        // A missing text becomes "(none)", so it fails as a readable mismatch instead of reading
        // an empty optional.
        EXPECT_EQ(groupCallStatusText(kEnglish, entry.inputs).value_or(u"(none)"_s), QString::fromUtf8(entry.english))
            << entry.english;
        EXPECT_EQ(groupCallStatusText(kMongolian, entry.inputs).value_or(u"(none)"_s), QString::fromUtf8(entry.mongolian))
            << entry.english;
    }
    EXPECT_EQ(groupCallStatusText(kEnglish, linked), std::nullopt) << "the clock shows instead";
    EXPECT_EQ(groupCallStatusText(kEnglish, status(GroupCallPhase::idle)), std::nullopt);
    // A name of spaces only counts as no name, just as the empty one below does.
    EXPECT_EQ(groupCallTitle(kEnglish, u"   "_s), u"Group call"_s);
    EXPECT_EQ(groupCallTitle(kMongolian, QString()), u"Групп дуудлага"_s);
}

TEST(GroupCallGridShape, TilesFillRowsInOrderAndAnOddLastOneIsCentred) {
    // The size divides evenly with gaps of 8: two columns are (408 - 8) / 2 = 200 wide, two rows
    // (616 - 8) / 2 = 304 high and three rows (616 - 16) / 3 = 200 high. Another size would bring
    // rounding into the expected cells.
    const QSize area(408, 616);
    const QList<QRect> one = groupGridCells(1, area);
    EXPECT_EQ(one, (QList<QRect>{QRect(0, 0, 408, 616)}));
    const QList<QRect> two = groupGridCells(2, area);
    EXPECT_EQ(two, (QList<QRect>{QRect(0, 0, 408, 304), QRect(0, 312, 408, 304)})) << "stacked";
    const QList<QRect> three = groupGridCells(3, area);
    // The odd tile keeps the column width and is moved to the middle, (408 - 200) / 2 = 104,
    // rather than stretched over the row.
    EXPECT_EQ(three, (QList<QRect>{QRect(0, 0, 200, 304), QRect(208, 0, 200, 304), QRect(104, 312, 200, 304)}))
        << "two above, one centred below";
    EXPECT_EQ(groupGridCells(4, area).last(), QRect(208, 312, 200, 304));
    const QList<QRect> five = groupGridCells(5, area);
    EXPECT_EQ(five.size(), 5);
    // The third row starts below two rows and two gaps: 2 * (200 + 8) = 416.
    EXPECT_EQ(five.last(), QRect(104, 416, 200, 200)) << "three rows share the height";
    EXPECT_EQ(groupGridCells(6, area).last(), QRect(208, 416, 200, 200));
    // Asking for more than six gives six cells, so a caller must not index the result by its own
    // participant count.
    EXPECT_EQ(groupGridCells(7, area).size(), 6) << "no seventh tile";
}

class GroupCallScreensTest : public GroupCallControllerTest {
protected:
    // Static and given the time as an argument, because it runs while the host member is being
    // initialised.
    static CallUiHost::Options hostOptions(std::shared_ptr<FakeTime> time, QSize size = {420, 760}) {
        CallUiHost::Options options;
        options.size = size;
        // The same FakeTime serves as clock and as timer factory, so one advance moves the shown
        // time and fires the timers together.
        options.overrides.push_back(clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)));
        options.overrides.push_back(timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)));
        return options;
    }

    // The view is a child of the host's root. A test may still delete it earlier, since a deleted
    // QObject leaves its parent's list of children.
    GroupCallView* openCallView() {
        auto* view = new GroupCallView(controller, &host.root());
        host.show(view);
        return view;
    }
    // Every link connects; a link that waits for an offer gets one first.
    void connectAll() {
        // keys() returns a list of its own, so delivering an offer inside the loop cannot upset
        // the iteration.
        for (const qint64 userId : controller->links().keys()) {
            // There may be no connection yet on a link that waits for the other side. The offer
            // has to come before setState below, which uses the connection without a check.
            if (!connectionTo(userId)) {
                deliver(signalFrom(userId, u"offer"_s, {{u"type"_s, u"offer"_s}, {u"sdp"_s, u"v=0"_s}}));
            }
            connectionTo(userId)->setState(RtcIceConnectionState::connected);
        }
        // Time first, so that pending controller work runs, then the host, so that the widgets
        // catch up with the result.
        time->settle();
        host.settle();
    }
    // A text that is not shown reads as "(none)", which makes a comparison fail with a clear
    // message rather than through a null pointer.
    QString text(const QString& key) {
        auto* shown = host.shown<ThemedText>(key);
        return shown ? shown->text() : u"(none)"_s;
    }
    CallControlButton* button(const QString& key) { return host.shown<CallControlButton>(key); }
    int visibleTiles() {
        int count = 0;
        // isVisible is also false when a parent is hidden, so tiles that exist but are not on
        // screen are left out.
        for (GroupCallTile* tile : host.window().findChildren<GroupCallTile*>()) {
            count += tile->isVisible() ? 1 : 0;
        }
        return count;
    }

    // As a member of the derived class the host is built after the base's time, which its options
    // need, and destroyed before the base's controller, which the views point to.
    CallUiHost host{hostOptions(time)};
};

TEST_F(GroupCallScreensTest, AloneInMyRingingCallTheStatusCallsTheGroupThenTheClockShows) {
    start();
    openCallView();
    EXPECT_EQ(text(u"groupCallName"_s), u"Hikers"_s);
    EXPECT_EQ(text(u"groupCallStatus"_s), u"Calling Hikers…"_s);
    EXPECT_EQ(host.shown(u"groupCallClock"_s), nullptr);
    // The pointer is kept and read again after the join, so the same widget has to go from "1/6"
    // to "2/6" in place.
    auto* count = host.shown<GroupCallCount>(u"groupCallCount"_s);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), u"1/6"_s);
    EXPECT_EQ(visibleTiles(), 1);

    othersJoin({2});
    connectAll();
    EXPECT_EQ(host.shown(u"groupCallStatus"_s), nullptr);
    EXPECT_NE(host.shown(u"groupCallClock"_s), nullptr);
    EXPECT_EQ(count->text(), u"2/6"_s);
    ASSERT_NE(host.shown(u"groupTile-2"_s), nullptr);
    const QRect mine = host.shown(u"groupTile-me"_s)->geometry();
    const QRect theirs = host.shown(u"groupTile-2"_s)->geometry();
    EXPECT_EQ(mine.left(), theirs.left()) << "two tiles are stacked";
    EXPECT_LT(mine.bottom(), theirs.top());
}

TEST_F(GroupCallScreensTest, ASeventhParticipantGetsNoTileWhileTheCountReadsSeven) {
    // Six others and me make seven in the call.
    joinWith({2, 3, 4, 5, 6, 8});
    openCallView();
    connectAll();
    // Each of the six others has a link, including the one without a tile: the limit of six tiles,
    // mine and five others, is on the view and not on the call.
    EXPECT_EQ(controller->links().size(), 6);
    EXPECT_EQ(visibleTiles(), 6);
    EXPECT_EQ(host.shown<GroupCallCount>(u"groupCallCount"_s)->text(), u"7/%1"_s.arg(controller->call()->maxParticipants));
    // The last to join is the one left out; members not in the room are deleted users.
    EXPECT_EQ(host.shown(u"groupTile-8"_s), nullptr);
    auto* fifth = host.shown<GroupCallTile>(u"groupTile-5"_s);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(fifth->content().name, u"Deleted user"_s);
    EXPECT_EQ(host.shown<GroupCallTile>(u"groupTile-2"_s)->content().name, u"Saraa"_s);
}

TEST_F(GroupCallScreensTest, TheHideButtonActsOnlyInTheCall) {
    serverCall = groupCall(u"g3"_s, {participant(2, 1)});
    nextJoinSeq = 2;
    // With the socket offline the join stays in the joining phase, which is where the hide button
    // must be shown but disabled.
    socket->setOnline(false);
    run(controller->joinGroupCall(u"g3"_s, CallKind::voice));
    ASSERT_EQ(controller->phase(), GroupCallPhase::joining);
    openCallView();
    auto* hide = host.shown<QAbstractButton>(u"groupCallHide"_s);
    ASSERT_NE(hide, nullptr);
    EXPECT_FALSE(hide->isEnabled());
    EXPECT_EQ(hide->accessibleName(), u"Hide the call screen"_s);
    // Clicked although disabled, to check the effect on the controller as well as the look of the
    // button.
    host.click(u"groupCallHide"_s);
    EXPECT_FALSE(controller->screenHidden());

    // Back online, the waiting join goes through. The hide pointer from before is used again, so
    // the button is enabled in place and not replaced.
    socket->setOnline(true);
    time->settle();
    host.settle();
    ASSERT_EQ(controller->phase(), GroupCallPhase::inCall);
    EXPECT_TRUE(hide->isEnabled());
    host.click(u"groupCallHide"_s);
    EXPECT_TRUE(controller->screenHidden());
}

TEST_F(GroupCallScreensTest, AVoiceCallsCameraTurnsOnWithItsSwitchAndAFailedOneShowsOff) {
    joinWith({2});
    openCallView();
    connectAll();
    ASSERT_NE(button(u"groupCallCamera"_s), nullptr) << "a voice call has the camera button";
    EXPECT_EQ(button(u"groupCallCamera"_s)->text(), u"Turn the camera on"_s);
    // The switch button exists on screen only while the camera is on; it appears after the click
    // below and goes again when the camera is off.
    EXPECT_EQ(button(u"groupCallSwitchCamera"_s), nullptr);

    host.click(u"groupCallCamera"_s);
    // The camera is not on as soon as the click returns: its opening finishes once time settles,
    // and only then is the label read.
    time->settle();
    host.settle();
    EXPECT_EQ(button(u"groupCallCamera"_s)->text(), u"Turn the camera off"_s);
    ASSERT_NE(button(u"groupCallSwitchCamera"_s), nullptr);
    EXPECT_EQ(button(u"groupCallSwitchCamera"_s)->text(), u"Switch camera"_s);
    EXPECT_TRUE(button(u"groupCallSwitchCamera"_s)->isEnabled());

    host.click(u"groupCallCamera"_s);
    time->settle();
    // Set after the camera was turned off, so that the next click has to open it anew and meets
    // the error.
    stack->cameraFailure = std::make_exception_ptr(RtcError("NotReadableError: busy"));
    host.click(u"groupCallCamera"_s);
    time->settle();
    host.settle();
    // A failed opening leaves the camera off, and the button offers to turn it on again rather
    // than claiming that it is on.
    EXPECT_FALSE(controller->cameraOn());
    EXPECT_EQ(button(u"groupCallCamera"_s)->text(), u"Turn the camera on"_s);
    EXPECT_EQ(button(u"groupCallSwitchCamera"_s), nullptr);
}

TEST_F(GroupCallScreensTest, WhoSpeaksIsSampledOnlyWhileTheScreenShowsAndAMutedOneNeverIs) {
    joinWith({2, 3});
    connectAll();
    // Both users get the same audio level, so any difference between them further down comes from
    // the mute and not from the stats.
    for (const qint64 userId : {2, 3}) {
        connectionTo(userId)->stats = {
            QJsonObject{{u"type"_s, u"inbound-rtp"_s}, {u"kind"_s, u"audio"_s}, {u"audioLevel"_s, 0.4}}};
    }
    // One whole sampling period passes with no view open. The level of 0.4 is there to be found,
    // but nobody asks for it.
    advance(GroupCallController::kLevelPeriod);
    EXPECT_FALSE(controller->links().value(2)->speaking) << "no screen watches";

    auto* view = openCallView();
    // User 3's stats still report 0.4 after this. Only the muted state that arrives here keeps the
    // speaking mark off.
    deliver(signalFrom(3, u"state"_s, {{u"muted"_s, true}, {u"cameraOn"_s, false}}));
    advance(GroupCallController::kLevelPeriod);
    host.settle();
    auto* saraa = host.shown<GroupCallTile>(u"groupTile-2"_s);
    auto* bat = host.shown<GroupCallTile>(u"groupTile-3"_s);
    ASSERT_TRUE(saraa && bat);
    EXPECT_TRUE(saraa->content().speaking);
    EXPECT_EQ(saraa->accessibleLabel(), u"Saraa, speaking"_s);
    EXPECT_FALSE(bat->content().speaking) << "muted";
    EXPECT_EQ(bat->accessibleLabel(), u"Bat, microphone off"_s);

    // Deleted directly, so it is the view's destruction that has to stop the sampling.
    delete view;
    // Counted after the view is gone. Ten more periods would raise the number if even one sample
    // were still taken.
    const int asked = connectionTo(2)->statsRequests;
    advance(10 * GroupCallController::kLevelPeriod);
    EXPECT_EQ(connectionTo(2)->statsRequests, asked) << "sampling stops with the screen";
}

TEST_F(GroupCallScreensTest, ALinksStateIsAnIconInALowTileAndATextInATallOne) {
    joinWith({2});
    openCallView();
    auto* tile = host.shown<GroupCallTile>(u"groupTile-2"_s);
    ASSERT_NE(tile, nullptr);
    // No connectAll here: the link has to stay unconnected, or the tile would have no state to
    // show.
    ASSERT_EQ(tile->content().linkText, u"Connecting…"_s);
    auto* state = tile->findChild<QWidget*>(u"groupTileStatus"_s);
    ASSERT_NE(state, nullptr);
    // Resizes the tile itself and keeps the width at 240, so only the height decides between icon
    // and text.
    const auto stateAt = [&](int height) {
        tile->resize(240, height);
        host.settle();
        return state->size();
    };
    // One pixel below kCompactHeight gives the 28 by 28 icon. The limit itself already counts as
    // tall, as the next line checks.
    EXPECT_EQ(stateAt(GroupCallTile::kCompactHeight - 1), QSize(28, 28));
    EXPECT_GT(stateAt(GroupCallTile::kCompactHeight).width(), 28) << "the text in a pill";
    EXPECT_EQ(tile->accessibleLabel(), u"Saraa, Connecting…"_s);
}

// Screenshots for review ("group-call-" + view + size + theme + language).

class GroupCallScreensGallery : public GroupCallControllerTest {
protected:
    // Four in a video call: Bat speaks, Saraa shows her camera, Tsetseg is muted.
    void gridOfFour() {
        joinWith({2, 3, 4}, CallKind::video);
        for (const qint64 userId : {2, 3, 4}) {
            // Set directly, with only time settled afterwards, because no host exists yet: shoot
            // makes one for each look.
            connectionTo(userId)->setState(RtcIceConnectionState::connected);
        }
        time->settle();
        deliver(signalFrom(2, u"state"_s, {{u"muted"_s, false}, {u"cameraOn"_s, true}}));
        deliver(signalFrom(3, u"state"_s, {{u"muted"_s, false}, {u"cameraOn"_s, false}}));
        deliver(signalFrom(4, u"state"_s, {{u"muted"_s, true}, {u"cameraOn"_s, false}}));
        // The cast is to a reference, so a renderer that is not the fake one throws std::bad_cast
        // here instead of giving a picture without video.
        dynamic_cast<FakeRenderer&>(controller->links().value(2)->media->renderer())
            .show(cameraPicture(QColor(0x6b, 0x7f, 0x91), QColor(0x2f, 0x5d, 0x8a), {640, 360}));
        dynamic_cast<FakeRenderer&>(controller->localMedia()->renderer())
            .show(cameraPicture(QColor(0x9a, 0x8a, 0x6e), QColor(0x8a, 0x3b, 0x2f), {640, 360}));
        // Only prepared here. The level is read later, in shoot, once a view is open and a
        // sampling period has passed.
        connectionTo(3)->stats = {
            QJsonObject{{u"type"_s, u"inbound-rtp"_s}, {u"kind"_s, u"audio"_s}, {u"audioLevel"_s, 0.4}}};
        // Puts a few minutes on the call's clock before the pictures are taken.
        advance(3min + 7s);
    }

    // Shows the view that make gives at both sizes, in both themes and languages, saves
    // each, and checks that the text named titleKey is set in the app's face.
    void shoot(const QString& view, const QString& titleKey, const std::function<QWidget*(QWidget* parent)>& make) {
        const std::vector<Override> fakeTime{
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
            timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time))};
        for (const ScreenshotLook& look : screenshotLooks(fakeTime)) {
            // Each look gets a host of its own, and make builds the widget under that host's root,
            // so nothing carries over from the look before.
            CallUiHost host(look.options);
            QWidget* widget = make(&host.root());
            host.show(widget);
            // A level sample finds who speaks, and the tiles' frames light up.
            advance(GroupCallController::kLevelPeriod);
            // These animations run on Qt's own timer and not on the FakeTime, so advancing cannot
            // finish them. Waiting until none is running keeps a half-lit frame out of the
            // picture; a view without such animations passes at once.
            EXPECT_TRUE(waitUntil(
                [&] {
                    const auto lights = host.window().findChildren<QVariantAnimation*>();
                    return std::none_of(lights.begin(), lights.end(),
                                        [](const QVariantAnimation* light) { return light->state() == QAbstractAnimation::Running; });
                },
                10s));
            const QString name = u"group-call-%1-%2"_s.arg(view, look.name);
            const QString path = host.screenshot(name);
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            if (!titleKey.isEmpty()) {
                auto* title = host.shown<ThemedText>(titleKey);
                ASSERT_NE(title, nullptr) << name.toStdString();
                // QFontInfo gives the family that was really matched, where font().family() would
                // only repeat the one asked for. A face that failed to load is noticed here.
                EXPECT_EQ(QFontInfo(title->font()).family(), u"Manrope"_s);
            }
            // Deleted within the loop, so the view has let go of the controller before its host
            // goes and before the next look opens another.
            delete widget;
        }
    }
};

TEST_F(GroupCallScreensGallery, Ringing) {
    ring(u"g9"_s, CallKind::video);
    shoot(u"ringing"_s, u"groupCallName"_s, [this](QWidget* parent) { return new GroupIncomingCallView(controller, parent); });
}

TEST_F(GroupCallScreensGallery, GridOfFourWithOneSpeaking) {
    gridOfFour();
    shoot(u"grid-of-four"_s, u"groupCallName"_s, [this](QWidget* parent) { return new GroupCallView(controller, parent); });
}

TEST_F(GroupCallScreensGallery, ReturnBar) {
    joinWith({2, 3});
    controller->hideScreen();
    // The empty key makes shoot skip the title and font check.
    shoot(u"return-bar"_s, {}, [this](QWidget* parent) {
        // The bar over the app's content, which it pushes down.
        auto* app = new QWidget(parent);
        auto* column = new QVBoxLayout(app);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new ReturnToCallBar(controller, app));
        column->addWidget(new ThemedText(u"Chats"_s, TextStyle(22, QFont::ExtraBold), PaletteRole::textPrimary, app));
        // The stretch takes the spare height, which keeps the bar and the text below it at the
        // top.
        column->addStretch();
        return app;
    });
}

TEST_F(GroupCallScreensGallery, Ended) {
    joinWith({2});
    run(controller->leave());
    // Stops before the pictures if leaving did not end the call, since shoot itself does not look
    // at the phase.
    ASSERT_EQ(controller->phase(), GroupCallPhase::ended);
    shoot(u"ended"_s, u"groupCallName"_s, [this](QWidget* parent) { return new GroupCallView(controller, parent); });
}

} // namespace
} // namespace ravolin::test
