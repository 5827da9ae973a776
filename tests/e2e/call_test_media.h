#pragma once

#include "app/router/app_router.h"
#include "e2e/app_under_test.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "features/chat/ui/chat_room_screen.h"

#include <QSize>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace ravolin::test {

// Call media that needs no devices: a tone of its own for a microphone, a camera of one
// colour (a videotestsrc pattern), loopback ICE.
inline std::shared_ptr<WebRtcStack> callTestMedia(int toneHz, const QString& colour) {
    CallMediaSettings settings;
    settings.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.3 freq=%1").arg(toneHz);
    settings.audioSink = QStringLiteral("fakesink sync=false async=false");
    settings.videoSources = {QStringLiteral("videotestsrc is-live=true pattern=") + colour};
    settings.localAddresses = {QStringLiteral("127.0.0.1")};
    return std::make_shared<GstWebRtcStack>(settings);
}

// An app of its own on a backend and a time shared with the other apps of the test, with
// media as its call media, signed in as email.
inline std::unique_ptr<AppUnderTest> signInCallApp(testbackend::TestBackend& backend, std::shared_ptr<FakeTime> time,
                                                   const QString& email, const QString& password,
                                                   std::shared_ptr<WebRtcStack> media, QSize size) {
    AppUnderTest::Options options;
    options.sharedBackend = &backend;
    options.sharedTime = std::move(time);
    options.ownChatFolders = true;
    options.size = size;
    options.overrides.push_back(webRtcStackProvider.overrideWithValue(std::move(media)));
    auto app = std::make_unique<AppUnderTest>(std::move(options));
    EXPECT_TRUE(app->signIn(email, password));
    return app;
}

// Moves fake time on in small steps, so that the sockets of both apps answer their pings.
inline void passCallTime(FakeTime& time, std::chrono::milliseconds span, AppUnderTest& one, AppUnderTest& other) {
    for (std::chrono::milliseconds done{0}; done < span; done += std::chrono::seconds(2)) {
        time.advance(std::chrono::seconds(2));
        one.waitFor([] { return true; });
        other.waitFor([] { return true; });
    }
}

// Opens the room in the app; true once its screen has read the room.
inline bool openCallRoom(AppUnderTest& app, qint64 roomId) {
    const QString page = QStringLiteral("/home/chats/room?id=") + QString::number(roomId);
    app.router().go(page);
    return app.waitForLocation(page) && app.waitFor([&] {
        auto* screen = app.shown<ChatRoomScreen>(QStringLiteral("ChatRoomScreen"));
        return screen && screen->room().has_value();
    });
}

} // namespace ravolin::test
