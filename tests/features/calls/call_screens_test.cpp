// The one-to-one call screens on a controller with fake media and a scripted server:
// what they show in each phase, what their controls do, and the clock.
#include "call_controller_fixture.h"
#include "call_ui_host.h"

#include "core/async/time_providers.h"
#include "core/theme/brand_colors.h"
#include "core/ui/themed_text.h"
#include "features/calls/call_clock.h"
#include "features/calls/call_control_button.h"
#include "features/calls/call_media_session.h"
#include "features/calls/call_video_view.h"
#include "features/calls/direct_call_screen.h"
#include "features/calls/incoming_call_view.h"

#include <QAccessible>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A frame of one colour, as a camera would give it.
QImage frameOf(QColor color) {
    // A new QImage has undefined pixels, so the fill is needed for an even picture. 320 by 180
    // gives the 16:9 shape of a wide camera frame.
    QImage frame(320, 180, QImage::Format_RGB32);
    frame.fill(color);
    return frame;
}

// The host is a member of this class while the controller and the time come from the base. The
// base is built first and destroyed last, so the widgets can rely on both for as long as they
// live.
class CallScreensTest : public CallControllerTest {
protected:
    // This runs while the host member is being initialised, so it may use only what the base
    // fixture has already set up, such as the time.
    CallUiHost::Options hostOptions() {
        CallUiHost::Options options;
        options.overrides.push_back(clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)));
        options.overrides.push_back(timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)));
        return options;
    }

    template <typename View>
    View* open() {
        // The host's root widget is the parent and owns the view, so the tests do not delete it.
        // The controller is shared, and a call may be placed before or after the view is opened.
        auto* view = new View(controller, &host.root());
        host.show(view);
        return view;
    }

    // A connected video call that I placed.
    void videoCall() {
        // The steps keep the order of a real call: placed, answered, then connected. The host
        // settles last so that an open view has taken up the new phase.
        placeCall(CallKind::video);
        calleeAnswers();
        link(RtcIceConnectionState::connected);
        host.settle();
    }

    // These three helpers need a call whose media is already open. A cast to a reference throws if
    // the object is not the fake, instead of giving a null pointer.
    FakeRenderer& remote() { return dynamic_cast<FakeRenderer&>(controller->media()->remoteRenderer()); }
    FakeRenderer& local() { return dynamic_cast<FakeRenderer&>(controller->media()->localRenderer()); }
    FakeStream& stream() { return dynamic_cast<FakeStream&>(*controller->media()->localStream()); }

    // A missing text gives "(none)", so it can be told apart from a text that is shown but empty.
    QString text(const QString& key) {
        auto* shown = host.shown<ThemedText>(key);
        return shown ? shown->text() : u"(none)"_s;
    }
    // Null means that no such button is shown, which the tests use to check that a control is
    // absent.
    CallControlButton* button(const QString& key) { return host.shown<CallControlButton>(key); }

    CallUiHost host{hostOptions()};
};

TEST_F(CallScreensTest, AVoiceCallHasMuteSpeakerAndEndCallOnly) {
    placeCall(CallKind::voice);
    open<DirectCallScreen>();
    // The name line is there but empty: had it been missing, the helper would have given "(none)".
    EXPECT_EQ(text(u"callName"_s), QString());
    EXPECT_EQ(text(u"callStatus"_s), u"Calling…"_s);
    for (const char* key : {"callMute", "callSpeaker", "callHangup"}) {
        EXPECT_NE(button(QString::fromLatin1(key)), nullptr) << key;
    }
    // In a voice call the camera controls are left out altogether. In a video call with the camera
    // off, the switch stays and is only dimmed.
    EXPECT_EQ(button(u"callCamera"_s), nullptr);
    EXPECT_EQ(button(u"callSwitchCamera"_s), nullptr);
    EXPECT_EQ(button(u"callMute"_s)->text(), u"Mute"_s);
    EXPECT_EQ(button(u"callHangup"_s)->text(), u"End call"_s);
    EXPECT_EQ(button(u"callHangup"_s)->fillColor(), BrandColors::builtIn().declineFill);

    ASSERT_TRUE(host.click(u"callMute"_s));
    EXPECT_TRUE(controller->muted());
    // The label names what the next press will do, so a muted microphone reads "Unmute". The
    // crossed-out icon and the active look show the state it is in now.
    EXPECT_EQ(button(u"callMute"_s)->text(), u"Unmute"_s);
    EXPECT_EQ(button(u"callMute"_s)->callIcon(), CallIcon::microphoneOff);
    EXPECT_TRUE(button(u"callMute"_s)->isActive());

    ASSERT_TRUE(host.click(u"callSpeaker"_s));
    EXPECT_TRUE(controller->speakerOn());
    // The speaker is a button that stays checked, unlike mute, which is checked here by its
    // changing label and icon.
    EXPECT_TRUE(button(u"callSpeaker"_s)->isChecked());

    ASSERT_TRUE(host.click(u"callHangup"_s));
    EXPECT_EQ(controller->phase(), CallPhase::ended);
    // The same open screen turns into the ended view. Nothing is closed or built anew by the test.
    EXPECT_NE(host.shown(u"callEndedContent"_s), nullptr);
    EXPECT_EQ(text(u"callStatus"_s), u"Call ended"_s);
    EXPECT_EQ(button(u"callHangup"_s), nullptr) << "the ended view has no controls";
}

TEST_F(CallScreensTest, WithTheCameraOffTheSwitchIsDimmedAndThePreviewGoes) {
    videoCall();
    open<DirectCallScreen>();
    local().show(frameOf(Qt::green));
    host.settle();
    ASSERT_NE(host.shown<CallVideoView>(u"callLocalPreview"_s), nullptr);
    EXPECT_TRUE(host.shown<CallVideoView>(u"callLocalPreview"_s)->isMirrored()) << "the front camera shows mirrored";
    EXPECT_EQ(button(u"callCamera"_s)->text(), u"Turn the camera off"_s);

    ASSERT_TRUE(host.click(u"callCamera"_s));
    EXPECT_FALSE(controller->cameraOn());
    // The video track is switched off but kept, so turning the camera on again needs no new
    // stream.
    EXPECT_FALSE(stream().video->isEnabled());
    EXPECT_EQ(button(u"callCamera"_s)->text(), u"Turn the camera on"_s);
    EXPECT_EQ(button(u"callCamera"_s)->callIcon(), CallIcon::videoCameraOff);
    EXPECT_TRUE(button(u"callCamera"_s)->isActive());
    CallControlButton* switcher = button(u"callSwitchCamera"_s);
    ASSERT_NE(switcher, nullptr) << "shown, dimmed";
    EXPECT_FALSE(switcher->isEnabled());
    EXPECT_FALSE(switcher->hasAction());
    // The click is sent to the widget itself. A disabled button without an action must ignore it,
    // and the count of camera switches stays at 0.
    QTest::mouseClick(switcher, Qt::LeftButton);
    host.settle();
    EXPECT_EQ(stream().switches, 0);
    EXPECT_EQ(host.shown(u"callLocalPreview"_s), nullptr);

    ASSERT_TRUE(host.click(u"callCamera"_s));
    // The preview is back although no new frame was given after the first one.
    EXPECT_NE(host.shown(u"callLocalPreview"_s), nullptr);
    ASSERT_TRUE(host.click(u"callSwitchCamera"_s));
    // Exactly one switch: the click on the dimmed button was dropped and not saved up for later.
    EXPECT_EQ(stream().switches, 1);
    EXPECT_FALSE(host.shown<CallVideoView>(u"callLocalPreview"_s)->isMirrored()) << "the other camera is not mirrored";
}

TEST_F(CallScreensTest, TheRemoteVideoStaysWhileReconnecting) {
    videoCall();
    open<DirectCallScreen>();
    // Until the first frame the peer's halo stands in the video's place.
    ASSERT_NE(host.shown(u"callRemoteVideo"_s), nullptr);
    EXPECT_NE(host.shown(u"callHalo"_s), nullptr);
    EXPECT_EQ(host.shown(u"callBrand"_s), nullptr) << "no brand mark over video";
    // The first remote frame is what takes the halo away. Being connected is not enough, as the
    // checks above show.
    remote().show(frameOf(Qt::blue));
    host.settle();
    EXPECT_EQ(host.shown(u"callHalo"_s), nullptr);
    EXPECT_NE(host.shown(u"videoScrim"_s), nullptr);
    // The clock and the status line take turns. While the call is connected the clock is shown
    // alone, and during reconnecting below the status text replaces it.
    EXPECT_NE(host.shown(u"callClock"_s), nullptr);
    EXPECT_EQ(host.shown(u"callStatus"_s), nullptr);

    link(RtcIceConnectionState::disconnected);
    host.settle();
    EXPECT_EQ(controller->phase(), CallPhase::reconnecting);
    EXPECT_NE(host.shown(u"callRemoteVideo"_s), nullptr);
    // The view must still draw from the same renderer. Its address is compared, so a new renderer
    // showing an equal picture would not pass.
    EXPECT_EQ(host.shown<CallVideoView>(u"callRemoteVideo"_s)->renderer(), &remote());
    EXPECT_EQ(text(u"callStatus"_s), u"Reconnecting…"_s);
    EXPECT_EQ(host.shown(u"callClock"_s), nullptr);

    // The ended view shows the peer again, with the brand and no video.
    run(controller->hangUp());
    host.settle();
    EXPECT_EQ(host.shown(u"callRemoteVideo"_s), nullptr);
    EXPECT_EQ(host.shown(u"callLocalPreview"_s), nullptr);
    EXPECT_NE(host.shown(u"callBrand"_s), nullptr);
    EXPECT_NE(host.shown(u"callEndedContent"_s), nullptr);
}

TEST_F(CallScreensTest, ThePermissionTextWinsOverTheEndReason) {
    // The failure is set before the answer, because answering is what opens the microphone and
    // camera. The text starts with NotAllowedError, the web's name for a refused permission.
    stack->mediaFailure = std::make_exception_ptr(RtcError("NotAllowedError: the camera may not be opened"));
    ring();
    run(controller->answer());
    ASSERT_EQ(controller->phase(), CallPhase::ended);
    // Both facts have to be present for the test to mean anything: the call has an end reason,
    // declined, and yet the screen shows the permission text.
    ASSERT_EQ(controller->endReason(), CallEndReason::declined);
    open<DirectCallScreen>();
    EXPECT_EQ(text(u"callStatus"_s), u"Allow the microphone (and the camera for video) in Settings"_s);
}

TEST_F(CallScreensTest, TheClockCountsFromTheConnection) {
    placeCall();
    calleeAnswers();
    open<DirectCallScreen>();
    // The callee has answered but the link is not up yet, so there is a status text and no clock
    // so far.
    EXPECT_EQ(text(u"callStatus"_s), u"Connecting…"_s);
    link(RtcIceConnectionState::connected);
    host.settle();
    auto* clock = host.shown<CallClock>(u"callClock"_s);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->text(), u"0:00"_s);
    // 59 minutes and 59 seconds are 3599 seconds, the last value without an hour. One second more
    // makes 3600, and the form changes to 1:00:00 with two digits for the minutes.
    advance(59min + 59s);
    EXPECT_EQ(clock->text(), u"59:59"_s);
    EXPECT_EQ(clock->accessibleName(), u"59:59"_s) << "the shown time is what is read out";
    advance(1s);
    EXPECT_EQ(clock->accessibleName(), u"1:00:00"_s);

    // A start in the future reads 0:00.
    CallClock early(time->now().addSecs(30), TextStyle(15), Qt::white, &host.root());
    // The start lies 30 seconds ahead, so the time passed would be -30 seconds. The clock holds it
    // at zero and shows no negative time.
    EXPECT_EQ(early.text(), u"0:00"_s);
}

TEST_F(CallScreensTest, TheIncomingViewShowsTheCallerAndAnswers) {
    ring();
    open<IncomingCallView>();
    ASSERT_NE(host.shown(u"incomingCall"_s), nullptr);
    EXPECT_EQ(text(u"callStatus"_s), u"Voice call"_s);
    EXPECT_EQ(text(u"callName"_s), u"Saraa"_s) << "the caller as the room names them";
    EXPECT_EQ(button(u"callAccept"_s)->text(), u"Accept"_s);
    EXPECT_EQ(button(u"callAccept"_s)->callIcon(), CallIcon::handset);
    EXPECT_EQ(button(u"callDecline"_s)->text(), u"Decline"_s);
    EXPECT_EQ(button(u"callAccept"_s)->fillColor(), BrandColors::builtIn().acceptFill);
    ASSERT_TRUE(host.click(u"callAccept"_s));
    // Accepting leads to connecting and not straight to active, as the link is not up yet. The
    // server must also have been asked to answer the ringing call, c9.
    EXPECT_EQ(controller->phase(), CallPhase::connecting);
    EXPECT_TRUE(api->requests.contains(u"answer c9"_s));
}

TEST_F(CallScreensTest, ControlsAreOneButtonNodeEachNamedByTheirLabel) {
    videoCall();
    open<DirectCallScreen>();
    // The camera is turned off first so that the switch button is dimmed, which lets the same test
    // check how a disabled control is reported.
    ASSERT_TRUE(host.click(u"callCamera"_s));
    QAccessibleInterface* switcher = QAccessible::queryAccessibleInterface(button(u"callSwitchCamera"_s));
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->role(), QAccessible::Button);
    EXPECT_EQ(switcher->text(QAccessible::Name), u"Switch camera"_s);
    EXPECT_TRUE(switcher->state().disabled);
    // The icon and the label are not nodes of their own, so a screen reader stops once at each
    // control.
    EXPECT_EQ(switcher->childCount(), 0);
    QAccessibleInterface* speaker = QAccessible::queryAccessibleInterface(button(u"callSpeaker"_s));
    EXPECT_TRUE(speaker->state().checkable);
    EXPECT_TRUE(speaker->state().checked) << "a video call starts on the speaker";
}

} // namespace
} // namespace ravolin::test
