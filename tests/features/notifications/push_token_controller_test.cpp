/*
 * Checks when a device's push token is registered with the backend, when it is left alone, and how
 * a sign-out deletes it. The tests steer the fake push service and fake time, then count the PUT
 * and DELETE requests that arrived at /v1/devices. The controller works through a queue, so
 * running a sync to its end also waits for earlier work, such as the registration a renewal signal
 * began. The last tests cover the controller that a container makes for each signed-in user, and
 * the desktop push service.
 */
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_client.h"
#include "core/state/provider_container.h"
#include "devices/devices_area.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/sign_out_hooks.h"
#include "features/notifications/devices_api.h"
#include "features/notifications/fake_push_service.h"
#include "features/notifications/notification_fixtures.h"
#include "features/notifications/push_token_controller.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace ravolin::test {
namespace {

// A token controller of a signed-in user of the test backend, over real HTTP, on fake
// time that the backend shares; the device's push service is the test's.
class PushTokenTest : public ::testing::Test {
protected:
    PushTokenTest() {
        backend.start();
        user = backend.addUser(testbackend::NewUser{u"me@example.test"_s, {}, u"Me"_s});
        client = signedInApiClient(backend, time, user.id);
    }

    // Fake time is passed twice, as the clock and as the timer factory, so one advance() moves
    // both the age of a registration and the sign-out timeout.
    std::unique_ptr<PushTokenController> makeController() {
        return std::make_unique<PushTokenController>(push, std::make_shared<DevicesApi>(client), time, time);
    }
    // Runs a sync queued after everything queued so far.
    void sync(PushTokenController& controller) { runTask(controller.sync().wait()); }

    // Both methods share one path, hence the filter. A request counts when it arrives, even if the
    // backend answered it with an error.
    QList<testbackend::ReceivedRequest> requests(const QString& method) {
        QList<testbackend::ReceivedRequest> found;
        for (const testbackend::ReceivedRequest& request : backend.received(u"/v1/devices"_s)) {
            if (request.method == method) {
                found << request;
            }
        }
        return found;
    }
    // Reads what the backend holds now rather than what was sent, so a deletion shows only once it
    // has taken effect.
    QStringList registeredTokens() {
        QStringList tokens;
        for (const testbackend::DeviceToken& token : backend.devices().tokensOf(user.id)) {
            tokens << token.token;
        }
        return tokens;
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    // Access tokens outlast the days the tests move on, so that every PUT the backend
    // receives is one registration (an expired token's PUT would come twice).
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {std::chrono::hours(24 * 30)}}};
    testbackend::SeededUser user;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<FakePushService> push = std::make_shared<FakePushService>();
};

// The first PUT starts a day's count. At 23:59:59 nothing is sent, and one second later, at 24
// hours, the second PUT goes out. A new token an hour after that is sent without waiting, and the
// hour after it brings no further PUT.
TEST_F(PushTokenTest, RegistersOnceADayAndANewOrRenewedTokenAtOnce) {
    auto controller = makeController();
    controller->start();
    // A second start() must not double the work: one PUT is expected here, and one for the renewal
    // below.
    controller->start();
    sync(*controller);
    ASSERT_EQ(requests(u"PUT"_s).size(), 1);
    EXPECT_EQ(requests(u"PUT"_s).first().json(),
              (QJsonObject{{u"token"_s, u"device-token-1"_s}, {u"platform"_s, u"test-platform"_s},
                           {u"caps"_s, QJsonArray{u"GROUP_CALLS"_s}}}));
    EXPECT_EQ(controller->registeredToken(), u"device-token-1"_s);

    // The times add up from row to row, and puts is the running total, with the first registration
    // included.
    const struct {
        std::chrono::milliseconds after;
        std::optional<QString> token;
        qsizetype puts;
    } syncs[] = {
        {23h + 59min + 59s, {}, 1},
        {1s, {}, 2},
        {1h, u"device-token-2"_s, 3},
        {1h, {}, 3},
    };
    for (const auto& each : syncs) {
        time->advance(each.after);
        // A row without a token leaves the device's current one in place; it does not take it
        // away.
        if (each.token) {
            push->currentToken = each.token;
        }
        sync(*controller);
        EXPECT_EQ(requests(u"PUT"_s).size(), each.puts) << "after " << each.after.count() << " ms";
    }

    // A renewal is registered at once, once however often start() ran: the sync after it
    // finds the renewed token registered and fresh.
    emit push->tokenRefreshed(u"device-token-3"_s);
    // With no token left to read from the device, the fourth PUT can only carry the one the signal
    // brought.
    push->currentToken = std::nullopt;
    sync(*controller);
    EXPECT_EQ(requests(u"PUT"_s).size(), 4);
    EXPECT_EQ(requests(u"PUT"_s).last().json().value(u"token"_s), u"device-token-3"_s);
    // Registering a newer token does not delete the earlier ones, so the backend still lists all
    // three.
    EXPECT_EQ(registeredTokens(), (QStringList{u"device-token-1"_s, u"device-token-2"_s, u"device-token-3"_s}));
}

// Unregistering is final for a controller: afterwards a renewal, a changed device token and an
// explicit sync all leave the count at the one PUT from before.
TEST_F(PushTokenTest, UnregisterDeletesTheRegisteredTokenAndNothingIsRegisteredAfter) {
    auto controller = makeController();
    controller->start();
    sync(*controller);
    runTask(controller->unregister());
    ASSERT_EQ(requests(u"DELETE"_s).size(), 1);
    EXPECT_EQ(requests(u"DELETE"_s).first().json(), (QJsonObject{{u"token"_s, u"device-token-1"_s}}));
    EXPECT_TRUE(registeredTokens().isEmpty());
    EXPECT_EQ(controller->registeredToken(), std::nullopt);

    emit push->tokenRefreshed(u"device-token-2"_s);
    push->currentToken = u"device-token-3"_s;
    sync(*controller);
    EXPECT_EQ(requests(u"PUT"_s).size(), 1);
}

// A registration needs the platform's name, a deletion only the token. The DELETE therefore names
// device-token-1 although no PUT ever went out.
TEST_F(PushTokenTest, WithoutAPlatformNothingIsRegisteredButTheLastTokenIsStillDeleted) {
    push->platform = std::nullopt;
    auto controller = makeController();
    controller->start();
    sync(*controller);
    EXPECT_TRUE(requests(u"PUT"_s).isEmpty());

    runTask(controller->unregister());
    ASSERT_EQ(requests(u"DELETE"_s).size(), 1);
    EXPECT_EQ(requests(u"DELETE"_s).first().json(), (QJsonObject{{u"token"_s, u"device-token-1"_s}}));
}

// Without a token there is nothing to register and nothing a DELETE could name, so unregister()
// finishes without a request.
TEST_F(PushTokenTest, ADeviceWithoutPushSendsNothing) {
    push->currentToken = std::nullopt;
    auto controller = makeController();
    controller->start();
    sync(*controller);
    runTask(controller->unregister());
    EXPECT_TRUE(backend.received(u"/v1/devices"_s).isEmpty());
}

// The sign-out waits three seconds for the deletion: at 2999 ms it is still waiting, one
// millisecond later it is released, though the answer is held for ten.
TEST_F(PushTokenTest, ABackendSlowerThanTheTimeoutDoesNotHoldTheSignOut) {
    auto controller = makeController();
    controller->start();
    sync(*controller);
    testbackend::Fault slow = testbackend::Fault::delayed(u"/v1/devices"_s, 10s);
    // Limited to DELETE, so that no other request to the path can use up the delay.
    slow.method = u"DELETE"_s;
    backend.failNext(slow);

    bool done = false;
    // The coroutine gets its data as parameters, not captures: the lambda is a temporary, and
    // captures would be gone when the coroutine resumes. The references stay valid because the
    // controller is reset only after done is true.
    [](PushTokenController& unregistering, bool& ended) -> QCoro::Task<> {
        co_await unregistering.unregister();
        ended = true;
    }(*controller, done);
    // HTTP runs in real time, so fake time may move only once the backend holds the request;
    // otherwise its ten seconds would start late.
    ASSERT_TRUE(waitUntil([&] { return backend.heldAnswers() == 1; }));
    time->advance(2999ms);
    EXPECT_FALSE(done);
    time->advance(1ms);
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(registeredTokens(), QStringList{u"device-token-1"_s}) << "the deletion is still on its way";

    // It runs on after the wait, and after the controller.
    controller.reset();
    // Three seconds have passed already, so seven more complete the ten the answer is held for.
    time->advance(7s);
    EXPECT_TRUE(waitUntil([&] {
        // Settling in each round lets work that has come due since the last check run.
        time->settle();
        return registeredTokens().isEmpty();
    }));
}

TEST_F(PushTokenTest, FailuresAreLoggedAndTheNextStepStillRuns) {
    LogCapture log;
    auto controller = makeController();
    // The fault hits one request, so the first sync fails and the second gets through.
    backend.failNext(testbackend::Fault::failing(u"/v1/devices"_s, 503, u"UNAVAILABLE"_s));
    sync(*controller);
    EXPECT_TRUE(log.contains(u"push: token not registered (ApiError)"_s));
    // A failed registration is not remembered as one, which is why the next sync sends again
    // without waiting a day.
    EXPECT_EQ(controller->registeredToken(), std::nullopt);
    sync(*controller);
    EXPECT_EQ(controller->registeredToken(), u"device-token-1"_s) << "the next sync tries again";

    // A token that cannot be read: the last one counts, here a day old.
    push->tokenFails = true;
    time->advance(24h);
    sync(*controller);
    EXPECT_TRUE(log.contains(u"push: no token yet (StateError)"_s));
    // The failed PUT, the successful one and the renewal after a day make three.
    EXPECT_EQ(requests(u"PUT"_s).size(), 3);
    EXPECT_EQ(requests(u"PUT"_s).last().json().value(u"token"_s), u"device-token-1"_s);

    // The syncs above work without start(); the renewal signals are emitted only after it.
    controller->start();
    emit push->tokenRefreshFailed(std::make_exception_ptr(StateError(u"renewal"_s)));
    EXPECT_TRUE(log.contains(u"push: token refresh failed (StateError)"_s));
    emit push->tokenRefreshed(u"device-token-2"_s);
    // Reading the device's token still fails here, so device-token-2 can only have come from the
    // signal.
    sync(*controller);
    EXPECT_EQ(controller->registeredToken(), u"device-token-2"_s);

    backend.failNext(testbackend::Fault::failing(u"/v1/devices"_s, 503, u"UNAVAILABLE"_s));
    // The failed deletion ends in the log and unregister() completes normally; an exception would
    // come out of runTask and fail the test.
    runTask(controller->unregister());
    EXPECT_TRUE(log.contains(u"push: token not deleted (ApiError)"_s));
}

TEST_F(PushTokenTest, EachSignedInUserHasAControllerOfItsOwnWithItsSignOutStep) {
    ProviderContainer container{{
        sessionControllerProvider.overrideWith([] { return std::make_unique<ScriptedSession>(); }),
        pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(push)),
        devicesApiProvider.overrideWithValue(std::make_shared<DevicesApi>(client)),
        clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
        timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
    }};
    // Collects each value the provider gives. The listener is also called with the current value
    // at once, so the list opens with the null of a session not signed in, and it starts every
    // controller it is given.
    std::vector<std::shared_ptr<PushTokenController>> seen;
    const Subscription listening = container.listen(
        pushTokenControllerProvider,
        [&seen](const std::optional<std::shared_ptr<PushTokenController>>&, const std::shared_ptr<PushTokenController>& next) {
            seen.push_back(next);
            if (next) {
                next->start();
            }
        },
        true);
    const auto session = [&](SessionState state) {
        container.read(sessionControllerProvider.notifier()).setState(std::move(state));
        time->settle();
    };
    const auto signedIn = [](qint64 id, const QString& name) {
        SignedIn state;
        state.account.id = id;
        state.account.displayName = name;
        return state;
    };
    const auto hooks = [&] { return container.read(signOutHooksProvider)->snapshot().size(); };

    EXPECT_EQ(seen, std::vector<std::shared_ptr<PushTokenController>>{nullptr});
    session(signedIn(1, u"Ann"_s));
    session(signedIn(1, u"Ann B."_s));
    ASSERT_EQ(seen.size(), 2u) << "a new name is the same user";
    // Holding on to the first controller keeps it alive past the sign-out. The renewal below thus
    // meets an object that still exists, and the later comparison cannot be misled by a reused
    // address.
    const std::shared_ptr<PushTokenController> first = seen.back();
    // Waits until the first user's PUT has gone out, before the session changes.
    sync(*first);
    EXPECT_EQ(hooks(), 1);

    session(SignedOut{});
    EXPECT_EQ(seen.back(), nullptr);
    // The sign-out step leaves with its controller, so the next user's hook is again the only one.
    EXPECT_EQ(hooks(), 0);
    emit push->tokenRefreshed(u"device-token-2"_s);

    // Another user on this device registers the same token again.
    session(signedIn(2, u"Bo"_s));
    ASSERT_NE(seen.back(), nullptr);
    EXPECT_NE(seen.back(), first);
    sync(*seen.back());
    // Both controllers send through the same client, so the two PUTs count controllers, not
    // backend accounts.
    const QList<testbackend::ReceivedRequest> puts = requests(u"PUT"_s);
    ASSERT_EQ(puts.size(), 2) << "nothing for the renewal after the first user left";
    EXPECT_EQ(puts.last().json().value(u"token"_s), u"device-token-1"_s);
    EXPECT_EQ(hooks(), 1);
}

// Each call on the desktop service completes with an empty or negative answer instead of throwing.
// Having no platform name is the same state in which the controller above registers nothing.
TEST(DesktopPushService, HasNoTokenNoTapsAndNoPermission) {
    DesktopPushService push;
    EXPECT_EQ(runTask(push.token()), std::nullopt);
    EXPECT_EQ(push.platformName(), std::nullopt);
    EXPECT_EQ(runTask(push.launchPayload()), std::nullopt);
    EXPECT_EQ(runTask(push.permissionStatus()), PushAuthorization::denied);
    EXPECT_FALSE(runTask(push.requestPermission()));
    EXPECT_FALSE(runTask(push.openSettings()));
    EXPECT_NO_THROW(runTask(push.createMessagesChannel()));
    EXPECT_NO_THROW(runTask(push.createSocialChannel()));
    EXPECT_NO_THROW(runTask(push.clearNotifications()));
}

} // namespace
} // namespace ravolin::test
