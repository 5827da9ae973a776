/*
 * Exercises cancellation tokens, shared futures, the serial queue, detached tasks and the fake
 * clock from the outside. Most tests start a coroutine, which runs at once up to its first pending
 * await, then complete a completer or cancel a token and collect the outcome. Outcomes arrive on a
 * later turn, so a test either drains the microtasks and looks at a flag, or hands the task to
 * runTask. A gate has to be completed before runTask is given the work behind it, or the wait ends
 * in a timeout.
 */
#include "core/async/cancel_token.h"
#include "core/async/cancelled.h"
#include "core/async/completer.h"
#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/async/serial_queue.h"
#include "core/net/api_error.h"
#include "support/fake_time.h"
#include "support/log_capture.h"

#include "support/boom.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

using test::Boom;

} // namespace

TEST(CancelToken, CancelsOnceWithTheFirstReasonAndRunsCallbacksInOrder) {
    CancelToken token;
    QStringList seen;
    // The returned handle is dropped here, yet "a" still fires below: discarding it does not
    // unregister the callback.
    token.onCancel([&](const QString& reason) { seen << QStringLiteral("a:") + reason; });
    auto unlinkB = token.onCancel([&](const QString& reason) { seen << QStringLiteral("b:") + reason; });
    token.onCancel([&](const QString& reason) { seen << QStringLiteral("c:") + reason; });
    unlinkB();

    EXPECT_TRUE(token.cancel(QStringLiteral("chat-7 closed")));
    // A second cancel answers false and its reason is dropped, so callbacks run once and reason()
    // keeps the first text.
    EXPECT_FALSE(token.cancel(QStringLiteral("later")));
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(token.reason(), QStringLiteral("chat-7 closed"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a:chat-7 closed"), QStringLiteral("c:chat-7 closed")}));

    QString late;
    // Registering on a cancelled token calls back inside onCancel itself, which is why late is
    // checked without a drain.
    token.onCancel([&](const QString& reason) { late = reason; });
    EXPECT_EQ(late, QStringLiteral("chat-7 closed"));
    EXPECT_EQ(runTask(token.whenCancelled().wait()), QStringLiteral("chat-7 closed"));
}

TEST(CancelToken, CopiesShareOneStateAndUnlinkOutlivesTheToken) {
    // Declared outside the block so that it is called after both handles of the token are gone.
    CancelToken::Unlink unlink;
    {
        CancelToken token;
        CancelToken copy = token;
        EXPECT_EQ(token, copy);
        // Equality goes by shared state, not by value: two fresh tokens differ although neither is
        // cancelled.
        EXPECT_NE(token, CancelToken());
        unlink = copy.onCancel([](const QString&) {});
        token.cancel(QStringLiteral("x"));
        EXPECT_TRUE(copy.isCancelled());
    }
    unlink();
}

TEST(CancelToken, AFailingCallbackIsLoggedAndTheOthersStillRun) {
    test::LogCapture log;
    CancelToken token;
    QStringList seen;
    token.onCancel([&](const QString&) { seen << QStringLiteral("first"); });
    // The throwing callback sits in the middle, so a loop that stopped at the first exception
    // would lose "third".
    token.onCancel([](const QString&) { throw Boom(QStringLiteral("secret detail")); });
    token.onCancel([&](const QString&) { seen << QStringLiteral("third"); });

    EXPECT_TRUE(token.cancel(QStringLiteral("closed")));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
    // The whole log is compared, which proves that the exception's own text stays out of it and
    // just its type name is written.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("cancel callback failed (Boom)")});
    EXPECT_EQ(runTask(token.whenCancelled().wait()), QStringLiteral("closed")) << "the token is wholly cancelled";
}

TEST(Cancellation, CancelledAndRegisteredKindsCountAndFailuresDoNot) {
    // For ApiError the kind decides, not the type: cancelled counts and network does not. A
    // timeout is a failure, and a null pointer is no cancellation.
    const std::vector<std::pair<std::exception_ptr, bool>> cases{
        {std::make_exception_ptr(Cancelled(QStringLiteral("closed"))), true},
        {std::make_exception_ptr(LifetimeEnded()), true},
        {std::make_exception_ptr(ApiError(ApiErrorKind::cancelled)), true},
        {std::make_exception_ptr(ApiError(ApiErrorKind::network)), false},
        {std::make_exception_ptr(TimedOut(QStringLiteral("late"))), false},
        {std::make_exception_ptr(Boom(QStringLiteral("down"))), false},
        {std::make_exception_ptr(std::runtime_error("plain")), false},
        {nullptr, false},
    };
    for (const auto& [error, cancellation] : cases) {
        EXPECT_EQ(isCancellation(error), cancellation) << errorTypeName(error).toStdString();
    }
}

TEST(SharedFuture, EveryAwaiterGetsTheSameValueOrFailure) {
    Completer<int> completer;
    auto waiter = [](SharedFuture<int> future) -> QCoro::Task<int> { co_return co_await future; };
    auto first = waiter(completer.future());
    auto second = waiter(completer.future());
    EXPECT_FALSE(completer.isCompleted());
    completer.complete(42);
    // The first outcome stands: 7 is refused with false, and even the awaiter that comes later
    // still gets 42.
    EXPECT_FALSE(completer.complete(7));
    EXPECT_EQ(runTask(std::move(first)), 42);
    EXPECT_EQ(runTask(std::move(second)), 42);
    EXPECT_EQ(runTask(waiter(completer.future())), 42);

    Completer<void> failing;
    failing.completeError(std::make_exception_ptr(Boom(QStringLiteral("no"))));
    EXPECT_THROW(runTask(failing.future().wait()), Boom);
    // The stored failure is not used up by the first awaiter; a second wait throws it again.
    EXPECT_THROW(runTask(failing.future().wait()), Boom);
}

TEST(SharedFuture, AwaitersResumeOnALaterTurnNotInsideComplete) {
    Completer<void> completer;
    bool resumed = false;
    // The lambda is a temporary that is gone after this statement, while its coroutine is still
    // suspended. What it needs is therefore passed as parameters, which live in the coroutine
    // frame; captures would dangle.
    [](SharedFuture<void> future, bool& flag) -> QCoro::Task<> {
        co_await future;
        flag = true;
    }(completer.future(), resumed);
    completer.complete();
    // Completing just schedules the awaiters, so the caller of complete() can finish its own work
    // before any of them runs.
    EXPECT_FALSE(resumed);
    drainMicrotasks();
    EXPECT_TRUE(resumed);
}

TEST(SharedFuture, ShareRunsATaskOnceForManyCallers) {
    int runs = 0;
    Completer<void> gate;
    // The gate keeps the task unfinished while it is being shared. Both waits below read the one
    // stored result, so the counter stays at 1.
    auto future = share([](int& count, SharedFuture<void> open) -> QCoro::Task<QString> {
        ++count;
        co_await open;
        co_return QStringLiteral("token");
    }(runs, gate.future()));
    gate.complete();
    EXPECT_EQ(runTask(future.wait()), QStringLiteral("token"));
    EXPECT_EQ(runTask(future.wait()), QStringLiteral("token"));
    EXPECT_EQ(runs, 1);
}

TEST(SerialQueue, RunsStepsOneAtATimeInOrderAndAFailureStaysWithItsCaller) {
    SerialQueue queue;
    QStringList trace;
    Completer<void> firstGate;
    auto step = [&](QString name, SharedFuture<void> gate, bool fail) {
        // The step reads its captures again after the await, so the queue has to keep this closure
        // alive until the step has ended.
        return queue.run<QString>([&trace, name, gate, fail]() -> QCoro::Task<QString> {
            trace << name + QStringLiteral(" start");
            co_await gate;
            trace << name + QStringLiteral(" end");
            if (fail) {
                throw Boom(name);
            }
            co_return name;
        });
    };
    Completer<void> open;
    // Completed beforehand, so b and c have nothing to wait for but their turn in the queue.
    open.complete();
    auto a = step(QStringLiteral("a"), firstGate.future(), true);
    auto b = step(QStringLiteral("b"), open.future(), false);
    auto c = step(QStringLiteral("c"), open.future(), false);
    // The count includes the running step: a at its gate plus b and c in line.
    EXPECT_EQ(queue.pending(), 3);
    drainMicrotasks();
    EXPECT_EQ(trace, QStringList{QStringLiteral("a start")});

    firstGate.complete();
    EXPECT_THROW(runTask(std::move(a)), Boom);
    EXPECT_EQ(runTask(std::move(b)), QStringLiteral("b"));
    EXPECT_EQ(runTask(std::move(c)), QStringLiteral("c"));
    EXPECT_EQ(trace, (QStringList{QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("b start"),
                                  QStringLiteral("b end"), QStringLiteral("c start"), QStringLiteral("c end")}));
    // The failed step is counted out like the others, from 3 down to 0.
    EXPECT_EQ(queue.pending(), 0);
}

TEST(Detach, LogsTheFailureTypeOnlyAndNeverThrows) {
    test::LogCapture log;
    detach([]() -> QCoro::Task<> {
        // Moves the throw to a later turn, when detach has already returned and no caller is left
        // on the stack to catch it.
        co_await nextTurn();
        throw Boom(QStringLiteral("secret-refresh-token"));
    }(), QStringLiteral("chat sync failed"));
    drainMicrotasks();
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("chat sync failed (Boom)")});
    EXPECT_FALSE(log.joined().contains(QStringLiteral("secret")));
}

TEST(FakeTime, FiresTimersInTimeOrderAndSettlesTheirContinuations) {
    test::FakeTime time;
    QStringList fired;
    // Started in the order 1000, 500, 200 ms, so the firing order below cannot come from the order
    // of starting.
    auto late = time.start(1000ms, [&] { fired << QStringLiteral("late"); });
    auto early = time.start(500ms, [&] { fired << QStringLiteral("early"); });
    auto cancelled = time.start(200ms, [&] { fired << QStringLiteral("cancelled"); });
    cancelled->cancel();
    bool slept = false;
    [](TimerFactory& timers, bool& done) -> QCoro::Task<> {
        co_await timers.delay(700ms);
        done = true;
    }(time, slept);

    const QDateTime start = time.now();
    // Reaches 500 ms but neither 700 nor 1000, so one timer fires and the sleeper stays asleep.
    time.advance(600ms);
    EXPECT_EQ(fired, QStringList{QStringLiteral("early")});
    EXPECT_FALSE(slept);
    // 600 + 400 = 1000: a timer due exactly at the new time fires too. No drain follows, because
    // advance also runs the continuations it wakes.
    time.advance(400ms);
    EXPECT_TRUE(slept);
    EXPECT_EQ(fired, (QStringList{QStringLiteral("early"), QStringLiteral("late")}));
    EXPECT_EQ(start.msecsTo(time.now()), 1000);
    EXPECT_EQ(time.activeTimers(), 0);
}

TEST(FakeTime, PeriodicTimersTickUntilCancelled) {
    test::FakeTime time;
    int ticks = 0;
    auto ticker = time.startPeriodic(1000ms, [&] { ++ticks; });
    // One long step fires each period it passes: at 1000, 2000 and 3000 ms. The next tick would be
    // at 4000.
    time.advance(3500ms);
    EXPECT_EQ(ticks, 3);
    // Letting the handle go is enough to stop the ticker; no explicit cancel is needed.
    ticker.reset();
    time.advance(5000ms);
    EXPECT_EQ(ticks, 3);
}

TEST(RunTask, FailsWithTaskTimedOutWhenTheTaskDoesNotEnd) {
    Completer<void> never;
    // The 50 ms bound is what ends this wait, since nothing completes the future.
    EXPECT_THROW(runTask(never.future().wait(), 50ms), TaskTimedOut);
}
