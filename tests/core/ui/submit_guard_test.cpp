/*
 * Checks how SubmitGuard runs one action at a time, turns its failure into a text and a cooldown,
 * and signals the screen, and how CooldownTimer counts down. The fixture puts a guard under a
 * widget of an English test host and records its state at each changed signal, so tests compare
 * whole sequences of rebuilds. Actions either wait on a Completer or fail after one turn of the
 * event loop. FakeTime moves the countdowns, so no test waits for real seconds. Submits that must
 * stay open go through share() and are awaited later; the fixture's own submit() runs to the end.
 */
#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/run_task.h"
#include "core/net/api_error.h"
#include "core/ui/cooldown_timer.h"
#include "core/ui/submit_guard.h"
#include "features/auth/data/auth_failure.h"
#include "features/media/photo_unreadable.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "ui_test_host.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// Written out here instead of read from the localizations, so a changed text or a wrongly chosen
// one fails the comparison.
const QString kGeneric = QStringLiteral("Something went wrong. Please try again.");
const QString kTooMany = QStringLiteral("Too many attempts. Please wait a moment.");

// What the screen would show at one rebuild.
struct Shown {
    bool busy;
    std::optional<QString> errorText;
    int remaining;
    bool operator==(const Shown&) const = default;
};

// Lets GoogleTest print the recorded states when two sequences differ; a missing text prints as
// "none".
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "{busy " << shown.busy << ", " << shown.errorText.value_or(QStringLiteral("none")).toStdString()
               << ", " << shown.remaining << "}";
}

// An action that ends when the test says so.
struct PendingAction {
    Completer<void> done;
    int runs = 0;
    // The returned function points back to this object, so the object must outlive the call. The
    // count goes up before the wait and therefore tells how often the action was started, not
    // finished.
    std::function<QCoro::Task<>()> action() {
        return [this]() -> QCoro::Task<> {
            ++runs;
            co_await done.future();
        };
    }
};

std::function<QCoro::Task<>()> failingWith(std::exception_ptr failure) {
    return [failure]() -> QCoro::Task<> {
        // Suspends first, so the failure arrives in a later turn and not inside the submit call.
        // The captured exception is read after this wait, from the lambda itself, so whoever runs
        // the action must keep the function alive until it ends.
        co_await nextTurn();
        std::rethrow_exception(failure);
    };
}

// A screen under the app's texts with its guard, recording each rebuild.
class SubmitGuardTest : public ::testing::Test {
protected:
    SubmitGuardTest() {
        // Reads the guard's state at the moment of the signal, so the order of its internal steps
        // becomes visible in the recorded list.
        QObject::connect(guard, &SubmitGuard::changed, [this] {
            rebuilds.push_back({guard->busy(), guard->errorText(), guard->cooldown().remaining()});
        });
    }

    // Blocks until the submit is over: true when the action succeeded, false when it was refused
    // or failed with something the guard could show. An action still waiting on its Completer
    // would keep this from returning.
    bool submit(std::function<QCoro::Task<>()> action) { return runTask(guard->submit(std::move(action))); }

    // The order matters: the guard's initializer needs the time and the screen, and the screen
    // needs the host's root, which owns it.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    UiTestHost host;
    QWidget* screen = new QWidget(&host.root());
    SubmitGuard* guard = new SubmitGuard(screen, time);
    std::vector<Shown> rebuilds;
};

} // namespace

TEST_F(SubmitGuardTest, RunsOneActionAtATime) {
    PendingAction first;
    PendingAction second;
    // The action has started and is waiting when this returns, so the guard is busy on the next
    // line without any event processing.
    auto running = share(guard->submit(first.action()));
    EXPECT_TRUE(guard->busy());
    EXPECT_FALSE(guard->canSubmit());
    EXPECT_FALSE(submit(second.action()));
    EXPECT_EQ(second.runs, 0);

    first.done.complete();
    EXPECT_TRUE(runTask(running.wait()));
    EXPECT_EQ(first.runs, 1);
    EXPECT_TRUE(guard->canSubmit());
    // Only the start and the end of the first action appear; the refused second submit signalled
    // nothing.
    EXPECT_EQ(rebuilds, (std::vector<Shown>{{true, std::nullopt, 0}, {false, std::nullopt, 0}}));
}

TEST_F(SubmitGuardTest, AFailureShowsItsTextStartsItsCooldownAndIsLoggedOnlyWhenItIsABug) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::optional<QString> text;
        int cooldown;
        std::optional<QString> logged;
    };
    // A wait of 900 s is cut to 300 s. Programming errors such as StateError, out_of_range and
    // bad_optional_access are logged by type name alone, so the message "secret detail" must not
    // reach the log. The runtime and format errors show the same generic text but log nothing, and
    // a cancelled request shows no text at all.
    const Case cases[] = {
        {"rate limited", std::make_exception_ptr(ApiError(ApiErrorKind::http, 429, std::nullopt, std::nullopt, 7s)), kTooMany,
         7, std::nullopt},
        {"a wait above the cap", std::make_exception_ptr(ApiError(ApiErrorKind::http, 429, std::nullopt, std::nullopt, 900s)),
         kTooMany, 300, std::nullopt},
        {"sign-in rate limit", std::make_exception_ptr(AuthFailure(AuthFailureCode::tooManyAttempts, 30s)), kTooMany, 30,
         std::nullopt},
        {"wrong password", std::make_exception_ptr(AuthFailure(AuthFailureCode::invalidCredentials)),
         QStringLiteral("Wrong email or password"), 0, std::nullopt},
        {"cancelled", std::make_exception_ptr(ApiError(ApiErrorKind::cancelled)), std::nullopt, 0, std::nullopt},
        {"unreadable photo", std::make_exception_ptr(PhotoUnreadable()),
         QStringLiteral("Couldn't open this photo. Choose another one."), 0, std::nullopt},
        {"format error", std::make_exception_ptr(FormatError(QStringLiteral("id"))), kGeneric, 0, std::nullopt},
        {"runtime error", std::make_exception_ptr(std::runtime_error("disk")), kGeneric, 0, std::nullopt},
        {"state error", std::make_exception_ptr(StateError(QStringLiteral("secret detail"))), kGeneric, 0,
         QStringLiteral("SubmitGuard: StateError")},
        {"logic error", std::make_exception_ptr(std::out_of_range("index")), kGeneric, 0,
         QStringLiteral("SubmitGuard: out_of_range")},
        {"bad optional access", std::make_exception_ptr(std::bad_optional_access()), kGeneric, 0,
         QStringLiteral("SubmitGuard: bad_optional_access")},
    };
    for (const Case& c : cases) {
        // A fresh guard for each case, since the 7 s cooldown left by the first would make the
        // guard refuse the second.
        SubmitGuard caseGuard(screen, time);
        LogCapture log;
        EXPECT_FALSE(runTask(caseGuard.submit(failingWith(c.failure)))) << c.name;
        EXPECT_FALSE(caseGuard.busy()) << c.name;
        EXPECT_EQ(caseGuard.errorText(), c.text) << c.name;
        EXPECT_EQ(caseGuard.cooldown().remaining(), c.cooldown) << c.name;
        EXPECT_EQ(caseGuard.canSubmit(), c.cooldown == 0) << c.name;
        EXPECT_EQ(log.lines(), c.logged ? QStringList{*c.logged} : QStringList{}) << c.name;
    }
}

TEST_F(SubmitGuardTest, TheCooldownHoldsSubmitsForItsTicksAndTheNextSubmitClearsTheText) {
    EXPECT_FALSE(submit(failingWith(std::make_exception_ptr(ApiError(ApiErrorKind::http, 429, std::nullopt, std::nullopt, 3s)))));
    // The text comes first, then the cooldown, and busy ends last. The screen therefore never sees
    // a moment between the failure and the cooldown in which submitting is possible.
    EXPECT_EQ(rebuilds, (std::vector<Shown>{{true, std::nullopt, 0}, {true, kTooMany, 0}, {true, kTooMany, 3}, {false, kTooMany, 3}}));

    rebuilds.clear();
    PendingAction held;
    time->advance(2s);
    // Two of the three seconds are over, so this is refused with 1 left. The action's Completer is
    // still open: had the action run, this call could not have returned.
    EXPECT_FALSE(submit(held.action()));
    time->advance(1s);
    // One rebuild per tick, none for the refused submit, and the text outlasts the cooldown.
    EXPECT_EQ(rebuilds, (std::vector<Shown>{{false, kTooMany, 2}, {false, kTooMany, 1}, {false, kTooMany, 0}}));
    EXPECT_EQ(time->activeTimers(), 0);

    // Completed ahead of the submit so that the blocking helper can return. A run count of 1
    // afterwards also shows that the earlier attempt never started the action.
    held.done.complete();
    EXPECT_TRUE(submit(held.action()));
    EXPECT_EQ(held.runs, 1);
    EXPECT_EQ(guard->errorText(), std::nullopt);
}

TEST_F(SubmitGuardTest, ARefusalOfTheScreensOwnShowsItsTextUntilTheNextSubmit) {
    const QString refused = QStringLiteral("Not now");
    guard->setErrorText(refused);
    // Setting the same text again signals nothing, hence the single rebuild below.
    guard->setErrorText(refused);
    EXPECT_EQ(rebuilds, (std::vector<Shown>{{false, refused, 0}}));
    // No wait comes with it.
    EXPECT_TRUE(guard->canSubmit());
    EXPECT_TRUE(submit([]() -> QCoro::Task<> { co_return; }));
    EXPECT_EQ(guard->errorText(), std::nullopt);
}

TEST_F(SubmitGuardTest, AScreenClosedWhileItsActionRunsIsLeftAlone) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        LogCapture log;
        auto* closing = new QWidget(&host.root());
        auto* closingGuard = new SubmitGuard(closing, time);
        PendingAction action;
        auto running = share(closingGuard->submit(action.action()));
        // Takes the guard with it while the action is still suspended. The action belongs to the
        // test and can still end either way.
        delete closing;
        if (fails) {
            action.done.completeError(std::make_exception_ptr(ApiError(ApiErrorKind::http, 429, std::nullopt, std::nullopt, 9s)));
        } else {
            action.done.complete();
        }
        // The action ran to its end; the submit ends quietly without its guard.
        EXPECT_THROW(runTask(running.wait()), LifetimeEnded);
        EXPECT_EQ(action.runs, 1);
        // Holds for the 429 with its 9 s wait too: without a guard there is nothing left to start
        // a cooldown.
        EXPECT_EQ(time->activeTimers(), 0);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST_F(SubmitGuardTest, AnActionWhoseOwnerWentShowsNothingLogsNothingAndFreesTheGuard) {
    LogCapture log;
    // Here the action itself throws LifetimeEnded while the guard is alive, so submit answers
    // false. In the test above the guard was gone, and the exception reached the caller.
    EXPECT_FALSE(submit(failingWith(std::make_exception_ptr(LifetimeEnded()))));
    EXPECT_FALSE(guard->busy());
    EXPECT_EQ(guard->errorText(), std::nullopt);
    EXPECT_TRUE(guard->canSubmit());
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(rebuilds, (std::vector<Shown>{{true, std::nullopt, 0}, {false, std::nullopt, 0}}));
}

TEST_F(SubmitGuardTest, DisposingStopsEveryCountdown) {
    EXPECT_FALSE(submit(failingWith(std::make_exception_ptr(AuthFailure(AuthFailureCode::tooManyAttempts, 60s)))));
    // An extra countdown beside the guard's own cooldown; dispose() must stop this one as well.
    CooldownTimer& resend = guard->addTimer();
    resend.start(60s);
    time->advance(1s);
    EXPECT_EQ(resend.remaining(), 59);
    EXPECT_EQ(guard->cooldown().remaining(), 59);

    rebuilds.clear();
    guard->dispose();
    EXPECT_EQ(time->activeTimers(), 0);
    time->advance(5s);
    EXPECT_TRUE(rebuilds.empty());
    PendingAction action;
    // Refused although no cooldown or action is running, because the guard has been disposed.
    EXPECT_FALSE(submit(action.action()));
    EXPECT_EQ(action.runs, 0);

    // A guard disposed while its action runs takes no outcome any more.
    SubmitGuard running(screen, time);
    PendingAction held;
    auto submitting = share(running.submit(held.action()));
    // The guard object still exists here, unlike with a deleted screen, yet the caller gets
    // LifetimeEnded and not the AuthFailure, and the 60 s wait is not taken over.
    running.dispose();
    held.done.completeError(std::make_exception_ptr(AuthFailure(AuthFailureCode::tooManyAttempts, 60s)));
    EXPECT_THROW(runTask(submitting.wait()), LifetimeEnded);
    EXPECT_EQ(running.errorText(), std::nullopt);
    EXPECT_EQ(running.cooldown().remaining(), 0);
}

TEST_F(SubmitGuardTest, TakesTheTextsOfItsScreen) {
    UiTestHost mongolianHost(true);
    // The screen sits under the Mongolian host, so its texts must win over those of the fixture's
    // English one.
    SubmitGuard mongolian(new QWidget(&mongolianHost.root()), time);
    EXPECT_FALSE(runTask(mongolian.submit(failingWith(std::make_exception_ptr(StateError(QStringLiteral("bug")))))));
    EXPECT_EQ(mongolian.errorText(), QStringLiteral("Алдаа гарлаа. Дахин оролдоно уу"));
}

TEST_F(SubmitGuardTest, AFailureItCannotShowReachesTheCallerAndTheGuardIsNotLeftBusy) {
    QWidget outsideTheApp;
    // This widget has no texts above it, so looking up the message fails with StateError. That
    // error replaces the network failure for the caller, and busy must be cleared on this path
    // too.
    SubmitGuard lost(&outsideTheApp, time);
    EXPECT_THROW(runTask(lost.submit(failingWith(std::make_exception_ptr(ApiError(ApiErrorKind::network))))), StateError);
    EXPECT_FALSE(lost.busy());
    EXPECT_TRUE(lost.canSubmit());
}

TEST(CooldownTimer, CountsWholeSecondsRoundedUpAndOneStartReplacesAnother) {
    struct Case {
        const char* name;
        std::chrono::duration<double, std::milli> wait;
        int seconds;
    };
    // Parts of a second round up, so 7.2 s counts as 8, but parts of a millisecond are dropped
    // first: 1000.5 ms is taken as 1000 ms and gives 1, not 2.
    const Case cases[] = {
        {"7 s", 7000ms, 7}, {"7.2 s", 7200ms, 8}, {"1000.5 ms", std::chrono::duration<double, std::milli>(1000.5), 1},
        {"1 ms", 1ms, 1},   {"none", 0ms, 0},
    };
    for (const Case& c : cases) {
        auto time = std::make_shared<FakeTime>();
        CooldownTimer cooldown(time);
        int changes = 0;
        QObject::connect(&cooldown, &CooldownTimer::changed, [&] { ++changes; });
        cooldown.start(c.wait);
        EXPECT_EQ(cooldown.remaining(), c.seconds) << c.name;
        // Stops one second before the end: 7.2 s starts at 8, and after 7 s shows 1. The zero wait
        // advances by nothing and stays at 0.
        time->advance(std::chrono::seconds(std::max(0, c.seconds - 1)));
        EXPECT_EQ(cooldown.remaining(), std::min(c.seconds, 1)) << c.name;
        time->advance(1s);
        EXPECT_EQ(cooldown.remaining(), 0) << c.name;
        // One signal for the start and one per tick, so 7 s gives 8 and a wait of zero still gives
        // 1.
        EXPECT_EQ(changes, 1 + c.seconds) << c.name;
        EXPECT_EQ(time->activeTimers(), 0) << c.name;
    }

    auto time = std::make_shared<FakeTime>();
    CooldownTimer cooldown(time);
    cooldown.start(5s);
    time->advance(2s);
    // Replaces the 3 s still left with 2 s. After 1.5 s a single tick has passed, leaving 1; ticks
    // surviving from the first start would bring it down faster.
    cooldown.start(2s);
    time->advance(1500ms);
    EXPECT_EQ(cooldown.remaining(), 1);
    time->advance(500ms);
    EXPECT_EQ(cooldown.remaining(), 0);
    EXPECT_EQ(time->activeTimers(), 0);
}
