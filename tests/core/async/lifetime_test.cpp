/*
 * Checks how coroutines end when what they work for goes away: an owner, a token, a time limit or
 * a turn in a queue. The usual path is to start a coroutine that suspends on a completer, destroy
 * the owner or cancel the token, then read the outcome through runTask as a value, LifetimeEnded,
 * Cancelled or TimedOut. Traces and flags show whether code behind the await was reached. The
 * worker pool test covers the move to another thread and the return to the awaiting one.
 */
#include "core/async/cancelled.h"
#include "core/async/detach.h"
#include "core/async/lifetime.h"
#include "core/async/microtask.h"
#include "core/async/object_lifetime.h"
#include "core/async/run_task.h"
#include "core/async/serial_queue.h"
#include "core/async/until.h"
#include "core/async/worker_pool.h"
#include "support/boom.h"
#include "support/fake_time.h"
#include "support/log_capture.h"

#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

using test::Boom;
using test::FakeTime;

// An owner with a member coroutine that touches itself after its await.
class Owner {
public:
    explicit Owner(std::vector<QString>& trace) : m_trace(trace) {}
    ~Owner() { m_trace.push_back(QStringLiteral("destroyed")); }

    QCoro::Task<int> addAfter(SharedFuture<int> input) {
        // The guard stands between the wait and every use of this object. If the owner dies while
        // the coroutine is suspended, LifetimeEnded is thrown here and the lines below, which
        // touch members, do not run. Awaiting input directly would resume into a destroyed object.
        const int value = co_await m_lifetime.guard(input);
        m_sum += value;
        m_trace.push_back(QStringLiteral("added"));
        co_return m_sum;
    }

    // Its own destruction ends the pending guards; the destructor above makes no explicit cut.
    Lifetime m_lifetime;

private:
    // A reference that the destructor still writes to, so the list has to outlive the owner.
    std::vector<QString>& m_trace;
    // Starts at 1 so that the result, 1 + 41 = 42, shows the member was really read after the
    // await.
    int m_sum = 1;
};

} // namespace

TEST(Lifetime, AnAwaitThroughALiveOwnerGivesTheOutcomeAndALostOwnerEndsTheCoroutineQuietly) {
    std::vector<QString> trace;
    Completer<int> input;
    auto owner = std::make_unique<Owner>(trace);
    // Runs up to the guard and stays suspended there, with the completer still open.
    auto running = owner->addAfter(input.future());
    // The owner dies mid-await; the outcome comes after.
    owner.reset();
    input.complete(41);
    // The value 41 has been delivered by now, yet the ended lifetime decides the outcome.
    EXPECT_THROW(runTask(std::move(running)), LifetimeEnded);
    // No "added" entry: the coroutine did not get past its guard.
    EXPECT_EQ(trace, std::vector<QString>{QStringLiteral("destroyed")});

    Owner alive(trace);
    Completer<int> second;
    auto next = alive.addAfter(second.future());
    second.complete(41);
    EXPECT_EQ(runTask(std::move(next)), 42);

    // A failure of the awaited work reaches a live owner's coroutine unchanged.
    Completer<int> failing;
    auto failed = alive.addAfter(failing.future());
    failing.completeError(std::make_exception_ptr(Boom(QStringLiteral("no"))));
    EXPECT_THROW(runTask(std::move(failed)), Boom);
}

TEST(Lifetime, TheCoroutineEndsAtTheCutEvenIfTheWorkNeverEndsAndDetachSaysNothing) {
    test::LogCapture log;
    std::vector<QString> trace;
    // Left open to the end, so nothing but the owner's destruction can finish the coroutine.
    Completer<int> never;
    auto owner = std::make_unique<Owner>(trace);
    bool ended = false;
    detach(
        [](Owner& o, SharedFuture<int> input, bool& flag) -> QCoro::Task<> {
            // The destructor sets the flag when the coroutine unwinds. That tells a coroutine that
            // has really ended from one left suspended with its locals still alive.
            struct Mark {
                bool& flag;
                ~Mark() { flag = true; }
            } mark{flag};
            co_await o.addAfter(input);
        }(*owner, never.future(), ended),
        QStringLiteral("owner work failed"));
    owner.reset();
    // The cut wakes the coroutine on a later turn, so the flag is read after a drain.
    drainMicrotasks();
    EXPECT_TRUE(ended);
    EXPECT_EQ(trace, std::vector<QString>{QStringLiteral("destroyed")});
    // LifetimeEnded counts as a cancellation, which detach does not report.
    EXPECT_TRUE(log.lines().isEmpty());

    // An await that starts after the cut ends at once; the token reports the cut.
    Lifetime lifetime;
    lifetime.cut();
    EXPECT_TRUE(lifetime.token().isCancelled());
    Completer<int> ready;
    // The value is there before the guard is asked, and the cut still wins over it.
    ready.complete(3);
    EXPECT_THROW(runTask(lifetime.guard(ready.future())), LifetimeEnded);
}

TEST(Combinators, UntilCancelledEndsAtTheTokenAndWithTimeoutAtTheLimit) {
    FakeTime time;
    struct Case {
        const char* name;
        bool cancelBefore;
        bool cancelDuring;
        bool complete;
    };
    for (const Case& c : {Case{"cancelled before the wait", true, false, false},
                          Case{"cancelled during the wait", false, true, false},
                          Case{"completed first", false, false, true}}) {
        SCOPED_TRACE(c.name);
        CancelToken token;
        Completer<int> work;
        if (c.cancelBefore) {
            token.cancel(QStringLiteral("chat-1 closed"));
        }
        // In the first case the token is already cancelled here, and in the first two the work
        // stays open, so the token alone has to end the wait.
        auto waiting = untilCancelled(work.future(), token);
        if (c.cancelDuring) {
            token.cancel(QStringLiteral("chat-1 closed"));
        }
        if (c.complete) {
            work.complete(5);
            EXPECT_EQ(runTask(std::move(waiting)), 5);
        } else {
            try {
                runTask(std::move(waiting));
                // Records the failure and goes on; FAIL() would return from the test and skip the
                // remaining cases.
                ADD_FAILURE() << "no Cancelled";
            } catch (const Cancelled& cancelled) {
                EXPECT_EQ(cancelled.reason(), QStringLiteral("chat-1 closed"));
            }
        }
    }

    Completer<void> slow;
    bool timedOut = false;
    detach(
        [](SharedFuture<void> work, FakeTime& timers, bool& flag) -> QCoro::Task<> {
            try {
                // TimedOut is caught inside the coroutine, so detach sees a normal end and has
                // nothing to log.
                co_await withTimeout(work, 10s, timers);
            } catch (const TimedOut&) {
                flag = true;
            }
        }(slow.future(), time, timedOut),
        QStringLiteral("x"));
    time.advance(9999ms);
    EXPECT_FALSE(timedOut);
    // 9999 + 1 = 10000 ms: the limit takes effect at exactly 10 s, not one tick later.
    time.advance(1ms);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(time.activeTimers(), 0);

    Completer<int> quick;
    auto inTime = withTimeout(quick.future(), 10s, time);
    quick.complete(7);
    EXPECT_EQ(runTask(std::move(inTime)), 7);
    // Work that ends early must take its 10 s timer with it, or the count would still be 1.
    EXPECT_EQ(time.activeTimers(), 0);
}

TEST(Combinators, ACancelledDelayStopsItsTimerAtOnce) {
    FakeTime time;
    CancelToken token;
    bool elapsed = false;
    bool cancelled = false;
    detach(
        [](FakeTime& timers, CancelToken t, bool& done, bool& stopped) -> QCoro::Task<> {
            try {
                // The token is a copy that shares its state with the test's own, so the cancel
                // below reaches this delay.
                co_await timers.delay(5s, t);
                done = true;
            } catch (const Cancelled&) {
                stopped = true;
            }
        }(time, token, elapsed, cancelled),
        QStringLiteral("x"));
    time.advance(2s);
    EXPECT_EQ(time.activeTimers(), 1);
    token.cancel(QStringLiteral("closed"));
    // The clock is not advanced and stands at 2 s, so the 5 s delay cannot have run out; what woke
    // the coroutine is the token.
    time.settle();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(elapsed);
    EXPECT_EQ(time.activeTimers(), 0);
}

TEST(SerialQueue, AStepCancelledBeforeItsTurnNeverRunsAndTheRestKeepTheirOrder) {
    SerialQueue queue;
    QStringList ran;
    Completer<void> firstGate;
    CancelToken secondToken;
    auto step = [&](QString name, std::optional<SharedFuture<void>> gate) {
        // Returns the step without starting it. The name and gate are copied because the
        // parameters are gone by the time the queue calls it.
        return [&ran, name, gate]() -> QCoro::Task<QString> {
            if (gate) {
                co_await *gate;
            }
            ran << name;
            co_return name;
        };
    };
    auto first = queue.run<QString>(step(QStringLiteral("first"), firstGate.future()));
    auto second = queue.run<QString>(step(QStringLiteral("second"), std::nullopt), secondToken);
    auto third = queue.run<QString>(step(QStringLiteral("third"), std::nullopt));
    drainMicrotasks();
    secondToken.cancel(QStringLiteral("room closed"));
    drainMicrotasks();
    // The third waits for the first, even though the second left early.
    EXPECT_TRUE(ran.isEmpty());
    // The cancelled caller gets its answer while the first step is still held at its gate; it need
    // not wait for its turn.
    EXPECT_THROW(runTask(std::move(second)), Cancelled);
    firstGate.complete();
    EXPECT_EQ(runTask(std::move(first)), QStringLiteral("first"));
    EXPECT_EQ(runTask(std::move(third)), QStringLiteral("third"));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("third")}));
    EXPECT_EQ(queue.pending(), 0);
}

TEST(SerialQueue, AStepWhoseTurnCameInTheTurnItsTokenWasCancelledNeverRuns) {
    SerialQueue queue;
    bool ran = false;
    Completer<void> firstGate;
    CancelToken token;
    auto first = queue.run<void>([gate = firstGate.future()]() -> QCoro::Task<> { co_await gate; });
    auto second = queue.run<void>([&ran]() -> QCoro::Task<> {
        ran = true;
        co_return;
    }, token);
    drainMicrotasks();
    // The turn is handed on, and the owner goes before the step is woken.
    firstGate.complete();
    // No drain separates this from the completion above, so the second step has not started yet.
    // Its token has to be looked at right before the step runs, not just while it waits in line.
    token.cancel(QStringLiteral("repository gone"));
    drainMicrotasks();
    runTask(std::move(first));
    EXPECT_THROW(runTask(std::move(second)), Cancelled);
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.pending(), 0);
}

TEST(WorkerPool, RunsOffTheUiThreadAndBringsTheResultOrTheFailureBack) {
    QThread* const ui = QThread::currentThread();
    const auto where = runTask(runOnWorker([] { return QThread::currentThread(); }));
    EXPECT_NE(where, ui);
    EXPECT_EQ(runTask(runOnWorker([] { return 6 * 7; })), 42);
    // The exception crosses threads and is thrown again where the task is awaited. The explicit
    // int is needed because a body that just throws would deduce void.
    EXPECT_THROW(runTask(runOnWorker([]() -> int { throw Boom(QStringLiteral("disk")); })), Boom);
    bool resumedOnUi = false;
    runTask([](QThread* uiThread, bool& flag) -> QCoro::Task<> {
        co_await runOnWorker([] {});
        // Read after the await: the coroutine has come back to the thread it started on, where it
        // may touch widgets again.
        flag = QThread::currentThread() == uiThread;
    }(ui, resumedOnUi));
    EXPECT_TRUE(resumedOnUi);
}

TEST(Lifetime, AnObjectWithoutALifetimeOfItsOwnGetsOneThatEndsWithIt) {
    auto widget = std::make_unique<QWidget>();
    // The reference ends with the widget, so it is not used after the reset below.
    const Lifetime& lifetime = lifetimeOf(widget.get());
    // Asked again, the same one: every coroutine given the widget ends at the same cut.
    EXPECT_EQ(&lifetimeOf(widget.get()), &lifetime);
    EXPECT_FALSE(lifetime.isCut());

    Completer<int> input;
    auto waiting = [](QWidget* context, SharedFuture<int> value, bool& touched) -> QCoro::Task<> {
        // Keeps the next line from using a destroyed widget: the widget goes first, and the value
        // arrives after it.
        co_await lifetimeOf(context).guard(value);
        context->setWindowTitle(QStringLiteral("reached"));
        touched = true;
    };
    bool touched = false;
    auto running = waiting(widget.get(), input.future(), touched);
    widget.reset();
    input.complete(1);
    EXPECT_THROW(runTask(std::move(running)), LifetimeEnded);
    EXPECT_FALSE(touched);
}
