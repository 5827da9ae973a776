// The call providers: the controller of the signed-in session and the call-active flag.
#include "call_fakes.h"
#include "group_call_fixture.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/state/provider_container.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_providers.h"
#include "features/calls/call_signal_channel.h"
#include "features/chat/data/chat_repository_provider.h"
#include "support/fake_time.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

TEST(CallProvidersTest, NoControllerWhileSignedOut) {
    // A null chat repository is what signed out means here. The signal context is then empty, the
    // controller is null, and the flag still reads false instead of failing.
    ProviderContainer container{{chatRepositoryProvider.overrideWithValue(nullptr)}};
    EXPECT_FALSE(container.read(callSignalContextProvider).has_value());
    EXPECT_EQ(container.read(callControllerProvider), nullptr);
    EXPECT_FALSE(container.read(callActiveProvider));
}

TEST(CallProvidersTest, TheCallActiveFlagFollowsTheControllersPhase) {
    // One fake time serves as both the clock and the timer factory below, so nothing moves until
    // the test calls settle().
    auto time = std::make_shared<FakeTime>();
    auto channel = std::make_shared<CallSignalChannel>(std::make_shared<FakeFrameChannel>());
    auto api = std::make_shared<FakeCallsApi>();
    auto stack = std::make_shared<FakeWebRtcStack>();
    // The server's answer to a start: call c1 from user 1 to user 2. The 1 matches the id in the
    // signal context below, so the session is the caller.
    api->onStart = [](qint64, CallKind) {
        return completedWith(DirectCallResponse{directCall(u"c1"_s, 1, 2), testIce()});
    };
    // The same call id comes back as ended, which is the server's side of hanging up.
    api->onHangup = [](const QString&) { return completedWith(directCall(u"c1"_s, 1, 2, CallState::ended)); };
    ProviderContainer container{{
        callSignalContextProvider.overrideWithValue(CallSignalContext{1, channel, {}}),
        callsApiProvider.overrideWithValue(api),
        groupCallsApiProvider.overrideWithValue(std::static_pointer_cast<GroupCallsApi>(std::make_shared<FakeGroupCallsApi>())),
        groupCallSessionStoreProvider.overrideWithValue(
            std::static_pointer_cast<GroupCallSessionStore>(std::make_shared<MemoryGroupCallSessionStore>())),
        webRtcStackProvider.overrideWithValue(stack),
        systemCallUiProvider.overrideWithValue(std::make_shared<FakeSystemCallUi>()),
        timerFactoryProvider.overrideWithValue(time),
        clockProvider.overrideWithValue(time),
    }};
    QList<bool> seen;
    // Listening begins before the controller is read, so no change can be missed. The flag's first
    // value is not reported: the list expected at the end starts with true, not with false. The
    // subscription is kept in a variable so that it lasts through the whole test.
    auto subscription = container.listen(callActiveProvider, [&](const std::optional<bool>&, const bool& next) { seen << next; });
    const auto controller = container.read(callControllerProvider);
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(container.read(callActiveProvider));

    // The start is set going without waiting for its result, and settle() then lets the queued
    // work run. Reading the flag before settle() would test a call that is still on its way.
    detach(controller->startCall(CallKind::voice, CallPeer::ofUserId(2), 7), u"test: start"_s);
    time->settle();
    EXPECT_TRUE(container.read(callActiveProvider));
    detach(controller->hangUp(), u"test: hang up"_s);
    time->settle();
    // The ended view counts as not busy.
    EXPECT_FALSE(container.read(callActiveProvider));
    // Exactly two entries: the phases a call goes through while it is busy do not report true
    // again, and the ended phase turns the flag to false once.
    EXPECT_EQ(seen, (QList<bool>{true, false}));
}

TEST(CallSignalChannelTest, OnlineChangesAreChangesOnly) {
    auto socket = std::make_shared<FakeFrameChannel>();
    CallSignalChannel channel(socket);
    QList<bool> changes;
    // The signal is recorded in order, so the list shows both how many changes were announced and
    // which way each one went.
    QObject::connect(&channel, &CallSignalChannel::onlineChanged, [&](bool online) { changes << online; });
    socket->setOnline(true);
    EXPECT_TRUE(changes.isEmpty()) << "online and staying online";
    socket->setOnline(false);
    // The repeated false is the point of this step. Going from online through false, false, true
    // must give two changes and not three.
    socket->setOnline(false);
    socket->setOnline(true);
    EXPECT_EQ(changes, (QList<bool>{false, true}));

    EXPECT_TRUE(channel.send(QJsonObject{{u"type"_s, u"call.signal"_s}}));
    socket->setOnline(false);
    // The result of send() tells whether the frame went out. Offline it is refused, and the count
    // of one below shows that the refused frame did not reach the socket.
    EXPECT_FALSE(channel.send(QJsonObject{{u"type"_s, u"call.signal"_s}}));
    EXPECT_EQ(socket->sent.size(), 1);
    channel.holdSocket(true);
    // The hold request goes straight through to the socket, here once and with true, even though
    // the socket is offline at this point.
    EXPECT_EQ(socket->holds, QList<bool>{true});
}

} // namespace
} // namespace ravolin::test
