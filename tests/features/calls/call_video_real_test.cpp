// Real video on webrtcbin: two sessions in this process, each with test cameras of its
// own colour, negotiating over a direct link; and how opening a camera fails.
#include "media_pair.h"

#include "core/async/run_task.h"
#include "core/async/timer_factory.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/media/gst_camera.h"
#include "features/calls/media/gst_local_stream.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/media/media/gstreamer_runtime.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cerrno>

// A camera the user may not open: it fails to open the way V4L2 fails on a device file
// whose permissions refuse the user.
typedef struct {
    // GObject needs the parent's struct as the first member, here and in the class struct below,
    // because a pointer to the element is also used as a pointer to its parent type.
    GstElement element;
} RavolinDeniedCamera;
typedef struct {
    GstElementClass parentClass;
} RavolinDeniedCameraClass;

// Generates the type function and the parent class pointer, and expects the two init functions
// below under exactly these names.
G_DEFINE_TYPE(RavolinDeniedCamera, ravolin_denied_camera, GST_TYPE_ELEMENT)

static GstStaticPadTemplate deniedCameraSource =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

// Going from NULL to READY is the step in which an element opens its device, so the refusal
// belongs there. The error is posted before the failure is returned: the return value says only
// that the change failed, while the message carries the system's EACCES text. Other changes go to
// the parent class, which has to see them for the element to work as usual.
static GstStateChangeReturn ravolin_denied_camera_change_state(GstElement* element, GstStateChange transition) {
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) {
        GST_ELEMENT_ERROR(element, RESOURCE, OPEN_READ_WRITE, ("Could not open the camera."),
                          ("system error: %s", g_strerror(EACCES)));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(ravolin_denied_camera_parent_class)->change_state(element, transition);
}

static void ravolin_denied_camera_class_init(RavolinDeniedCameraClass* klass) {
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = ravolin_denied_camera_change_state;
    gst_element_class_add_static_pad_template(element, &deniedCameraSource);
    gst_element_class_set_static_metadata(element, "Denied camera", "Source/Video", "A camera that refuses the user", "Ravolin");
}

static void ravolin_denied_camera_init(RavolinDeniedCamera* self) {
    // The template says the pad is always there, and GStreamer leaves it to the element to add
    // such a pad when it is made.
    gst_element_add_pad(GST_ELEMENT(self), gst_pad_new_from_static_template(&deniedCameraSource, "src"));
}

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Failure messages print these as numbers: 0 nothing, 1 red, 2 green, 3 blue, 4 black, 5 other.
enum class Seen { nothing, red, green, blue, black, other };

// The colour in the middle of the renderer's latest frame.
Seen seen(const RtcVideoRenderer& renderer) {
    if (!renderer.hasFrame()) {
        return Seen::nothing;
    }
    // A picture that has been converted and coded rarely keeps its exact values, so each channel
    // may be off by up to 39. A pixel of (230, 20, 15) still counts as red; (200, 20, 15) is 55
    // away and counts as other. The four colours lie 255 apart in at least one channel, so no
    // pixel matches two.
    const QColor c = renderer.frame().pixelColor(renderer.frame().rect().center());
    const auto near = [&](int r, int g, int b) {
        return std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 && std::abs(c.blue() - b) < 40;
    };
    return near(255, 0, 0)   ? Seen::red
           : near(0, 255, 0) ? Seen::green
           : near(0, 0, 255) ? Seen::blue
           : near(0, 0, 0)   ? Seen::black
                             : Seen::other;
}

class CallVideoRealTest : public ::testing::Test {
protected:
    void openPair(QStringList callerCameras) {
        // The callee's camera is blue in every test; the caller's cameras come from the test, in
        // the order in which switching goes through them.
        pair = MediaPair::open(loopbackIce(), 440, 660, std::move(callerCameras), {testCamera(u"blue"_s)});
        pair->negotiate();
        ASSERT_TRUE(waitUntil([&] { return pair->callerLink == CallLink::connected && pair->calleeLink == CallLink::connected; }, 10s));
    }
    RtcVideoRenderer& callerSees() { return pair->caller->remoteRenderer(); }
    RtcVideoRenderer& calleeSees() { return pair->callee->remoteRenderer(); }
    // Polls rather than looks once, since a connected link does not mean that a frame of the new
    // colour has arrived.
    bool calleeSeesWithin(Seen colour, std::chrono::milliseconds limit) {
        return waitUntil([&] { return seen(calleeSees()) == colour; }, limit);
    }

    std::unique_ptr<MediaPair> pair;
};

TEST_F(CallVideoRealTest, EachSideSeesTheOthersCameraAndItsOwnPreview) {
    openPair({testCamera(u"red"_s)});
    EXPECT_TRUE(calleeSeesWithin(Seen::red, 10s)) << int(seen(calleeSees()));
    EXPECT_TRUE(waitUntil([&] { return seen(callerSees()) == Seen::blue; }, 10s)) << int(seen(callerSees()));
    // The previews are read without waiting: each colour has already been seen at the far side, so
    // both cameras are running.
    EXPECT_EQ(seen(pair->caller->localRenderer()), Seen::red);
    EXPECT_EQ(seen(pair->callee->localRenderer()), Seen::blue);
    EXPECT_EQ(callerSees().frame().size(), QSize(1280, 720));
}

TEST_F(CallVideoRealTest, ACameraTurnedOffSendsBlackUntilItIsOnAgain) {
    openPair({testCamera(u"red"_s)});
    ASSERT_TRUE(calleeSeesWithin(Seen::red, 10s));
    QElapsedTimer sinceOff;
    // Started before the camera is turned off, so the time includes the call itself. The 5 s below
    // only bound the wait; the second that counts is checked on its own.
    sinceOff.start();
    runTask(pair->caller->setCameraEnabled(false));
    ASSERT_TRUE(calleeSeesWithin(Seen::black, 5s)) << int(seen(calleeSees()));
    RecordProperty("offToBlackMs", int(sinceOff.elapsed()));
    EXPECT_LT(sinceOff.elapsed(), 1000) << "the far side sees black within a second";
    EXPECT_EQ(seen(pair->caller->localRenderer()), Seen::black) << "a disabled track is black for its own preview too";
    runTask(pair->caller->setCameraEnabled(true));
    EXPECT_TRUE(calleeSeesWithin(Seen::red, 5s)) << int(seen(calleeSees()));
}

TEST_F(CallVideoRealTest, SwitchingCamerasChangesThePictureAndComesRoundAgain) {
    openPair({testCamera(u"red"_s), testCamera(u"green"_s)});
    ASSERT_TRUE(calleeSeesWithin(Seen::red, 10s));
    // With two cameras the first switch goes from red to green and the next one comes back to red.
    runTask(pair->caller->switchCamera(), 10s);
    EXPECT_TRUE(calleeSeesWithin(Seen::green, 5s)) << int(seen(calleeSees()));
    EXPECT_TRUE(waitUntil([&] { return seen(pair->caller->localRenderer()) == Seen::green; }, 5s));
    runTask(pair->caller->switchCamera(), 10s);
    EXPECT_TRUE(calleeSeesWithin(Seen::red, 5s)) << int(seen(calleeSees()));
    // The switch goes on while the camera is off: it sends black from the next camera.
    runTask(pair->caller->setCameraEnabled(false));
    // The picture was red before this switch, so green after turning the camera on again proves
    // that the switch took effect while only black was being sent.
    runTask(pair->caller->switchCamera(), 10s);
    EXPECT_TRUE(calleeSeesWithin(Seen::black, 5s));
    runTask(pair->caller->setCameraEnabled(true));
    EXPECT_TRUE(calleeSeesWithin(Seen::green, 5s)) << int(seen(calleeSees()));
}

// The camera's element in a session's bin, with a reference of its own.
GstElement* cameraOf(CallMediaSession& session) {
    const auto tracks = session.localStream()->videoTracks();
    if (tracks.isEmpty()) {
        return nullptr;
    }
    return gst_bin_get_by_name(GST_BIN(dynamic_cast<GstLocalTrack&>(*tracks.first()).bin()), "camera");
}

TEST(CallVideoReal, TheCameraOpensOnlyForVideoAndIsReleasedAtClose) {
    auto stack = std::make_shared<GstWebRtcStack>(testToneSettings(440, {testCamera(u"red"_s)}));
    CallMediaOpener opener(stack, std::make_shared<QtTimerFactory>());
    const auto voice = runTask(opener.open(false), 30s);
    // A voice call must not hold a video track, and so no camera.
    EXPECT_TRUE(voice->localStream()->videoTracks().isEmpty());
    runTask(voice->close());

    const auto video = runTask(opener.open(true), 30s);
    runTask(video->connect(loopbackIce()), 10s);
    // The reference taken here keeps the element alive after the session has closed; without it,
    // its state could not be read below.
    GstElement* camera = cameraOf(*video);
    ASSERT_NE(camera, nullptr);
    // The states are ordered NULL, READY, PAUSED, PLAYING, so this accepts any state in which the
    // device is open, however far the start has come.
    EXPECT_GE(GST_STATE(camera), GST_STATE_READY) << "open";
    runTask(video->close());
    // The wait leaves room for the element to reach NULL a little after close has finished.
    EXPECT_TRUE(waitUntil([&] { return GST_STATE(camera) == GST_STATE_NULL; }, 5s)) << "released";
    gst_object_unref(camera);
}

TEST(CallVideoReal, ACameraThatDoesNotOpenEndsTheOpeningWithItsReason) {
    // GStreamer has to be initialised before an element can be registered.
    ensureGStreamer();
    // Registered without a plugin, for this process only. Rank none keeps automatic selection from
    // picking it, so it is used only where a camera setting names it.
    gst_element_register(nullptr, "ravolindeniedcamera", GST_RANK_NONE, ravolin_denied_camera_get_type());
    // The camera strings name the element to open, with its properties where needed. The first
    // refuses the user and the second points at a device that does not exist, so the same request
    // has to end in two different errors.
    struct Case {
        QStringList cameras;
        const char* error;
    };
    const Case cases[] = {
        {{u"ravolindeniedcamera"_s}, "NotAllowedError"},
        {{u"v4l2src device=/dev/ravolin-no-such-camera"_s}, "NotReadableError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        GstWebRtcStack stack(testToneSettings(440, c.cameras));
        try {
            // Only the second part of the constraints is filled in, so the request is for video
            // and the failure can come from the camera alone.
            runTask(stack.getUserMedia(RtcMediaConstraints{{}, RtcVideoConstraints{}}), 30s);
            ADD_FAILURE() << "opened";
        } catch (const RtcError& error) {
            // Only the start is compared: the error's name comes first, and the rest of the text
            // may vary.
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QLatin1StringView(c.error))) << error.what();
        }
    }
    // The opener tells a refusal from any other failure: the controller makes it a
    // permission problem.
    CallMediaOpener opener(std::make_shared<GstWebRtcStack>(testToneSettings(440, {u"ravolindeniedcamera"_s})),
                           std::make_shared<QtTimerFactory>());
    EXPECT_THROW(runTask(opener.open(true), 30s), MediaPermissionDenied);
}

TEST(CallVideoReal, WithoutACameraAVideoCallFindsNone) {
    ensureGStreamer();
    // Default settings list what the machine itself offers. With a real camera there the request
    // could succeed, so the test has nothing to show and is skipped.
    if (!listCameras(CallMediaSettings{}).isEmpty()) {
        GTEST_SKIP() << "this machine has a camera";
    }
    // No camera is named in these settings, unlike in the tests above, so the stack has to look
    // for one and find none.
    GstWebRtcStack stack(testToneSettings(440));
    try {
        runTask(stack.getUserMedia(RtcMediaConstraints{{}, RtcVideoConstraints{}}), 30s);
        ADD_FAILURE() << "opened";
    } catch (const RtcError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QLatin1StringView("NotFoundError"))) << error.what();
    }
}

} // namespace
} // namespace ravolin::test
