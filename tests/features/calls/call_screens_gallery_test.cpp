// Screenshots of the one-to-one call screens for review ("call-" + screen + size + theme
// + language) in the screenshot folder: ringing, calling, a video call, reconnecting and
// an ended call with a problem, at the window's default and smallest sizes.
#include "call_controller_fixture.h"
#include "call_ui_host.h"

#include "core/async/time_providers.h"
#include "core/net/api_error.h"
#include "core/ui/themed_text.h"
#include "features/calls/call_media_session.h"
#include "features/calls/direct_call_screen.h"
#include "features/calls/incoming_call_view.h"

#include <QFileInfo>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;


// One controller from the base fixture goes through all the screens in turn, so each screen has to
// start by undoing what the one before it left behind.
class CallScreensGallery : public CallControllerTest {
protected:
    // Back to idle, then into the screen's phase; answers the view's kind.
    bool incoming = false;

    void reset() {
        run(controller->hangUp());
        // Hanging up leaves the ended view standing for a while. The fake time has to pass that
        // period before the controller is idle and can take the next call.
        advance(kEndedViewAccessible);
        // The ended-problem screen replaces this handler with one that fails, so the working one
        // is put back each time. It also keeps the call in serverCall, with the kind that was
        // asked for, for the fixture's later answers.
        api->onStart = [this](qint64, CallKind kind) {
            serverCall = directCall(u"c1"_s, kMe, kOther);
            serverCall.kind = kind;
            return completedWith(DirectCallResponse{serverCall, ice});
        };
        stack->mediaFailure = nullptr;
    }

    // The peer has a name but no picture address, and the call belongs to room 7.
    void call(CallKind kind) { run(controller->startCall(kind, CallPeer{kOther, u"Saraa Bat"_s, std::nullopt, false}, 7)); }

    // The names double as parts of the screenshot names. A name that matches none of the branches
    // ends up in the last one, the failed start.
    void enter(const QString& screen) {
        reset();
        incoming = false;
        if (screen == "incoming"_L1) {
            // An incoming call begins with a signal frame and not with a controller method: a
            // ringing video call c9 from the other user to me. It has to settle before a view is
            // built on it.
            channel->deliver(QJsonObject{{u"type"_s, u"call.ringing"_s}, {u"call"_s, callJson(u"c9"_s, kOther, kMe, u"RINGING"_s, u"VIDEO"_s)}});
            time->settle();
            incoming = true;
        } else if (screen == "outgoing-voice"_L1) {
            call(CallKind::voice);
        } else if (screen == "active-video"_L1 || screen == "reconnecting"_L1) {
            call(CallKind::video);
            calleeAnswers();
            link(RtcIceConnectionState::connected);
            // This must follow the connected link, since the clock counts from the connection. The
            // active call then shows 4:12.
            advance(4min + 12s);
            showFrames();
            if (screen == "reconnecting"_L1) {
                link(RtcIceConnectionState::disconnected);
            }
        } else {
            // The start is refused with a 503 error, so the call goes to its ended view with a
            // problem to show and without having rung.
            api->onStart = [](qint64, CallKind) {
                return failedWith<DirectCallResponse>(
                    std::make_exception_ptr(ApiError(ApiErrorKind::http, 503, u"CALLS_UNAVAILABLE"_s, QString())));
            };
            call(CallKind::video);
        }
    }

    void showFrames() {
        // The renderers belong to the call's media, so this needs a video call that is already set
        // up. The cast throws if a renderer is not the fake one.
        dynamic_cast<FakeRenderer&>(controller->media()->remoteRenderer()).show(cameraPicture(QColor(0x6b, 0x7f, 0x91), QColor(0x2f, 0x5d, 0x8a)));
        dynamic_cast<FakeRenderer&>(controller->media()->localRenderer()).show(cameraPicture(QColor(0x9a, 0x8a, 0x6e), QColor(0x8a, 0x3b, 0x2f)));
    }
};

TEST_F(CallScreensGallery, EveryScreenAtBothSizesInBothThemesAndLanguages) {
    const QStringList screens{u"incoming"_s, u"outgoing-voice"_s, u"active-video"_s, u"reconnecting"_s, u"ended-problem"_s};
    // The widgets get the same fake time as the controller. With real time the shown call length
    // would differ from one run to the next.
    const std::vector<Override> fakeTime{clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
                                         timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time))};
    for (const ScreenshotLook& look : screenshotLooks(fakeTime)) {
        CallUiHost host(look.options);
        for (const QString& screen : screens) {
            // The controller is brought into the phase first and the view is built on it
            // afterwards, so the picture shows the phase itself and not a change into it.
            enter(screen);
            QWidget* view = incoming ? static_cast<QWidget*>(new IncomingCallView(controller, &host.root()))
                                     : static_cast<QWidget*>(new DirectCallScreen(controller, &host.root()));
            host.show(view);
            // For the first screen this gives "call-incoming-" followed by the name of the look,
            // so each screen and look has a file of its own.
            const QString name = u"call-%1-%2"_s.arg(screen, look.name);
            const QString path = host.screenshot(name);
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            // The texts are set in the app's face, not a fallback.
            auto* title = host.shown<ThemedText>(u"callName"_s);
            ASSERT_NE(title, nullptr) << name.toStdString();
            // QFontInfo tells which font is really used, while the widget's own font only tells
            // which one was asked for.
            EXPECT_EQ(QFontInfo(title->font()).family(), u"Manrope"_s);
            // The view goes before the next screen is entered. Otherwise the old one would follow
            // the controller's reset and its callName could be found in place of the new one.
            delete view;
        }
    }
}

} // namespace
} // namespace ravolin::test
