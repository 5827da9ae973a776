/*
 * Checks how an AsyncProvider turns the coroutine of its build into loading, data and error
 * states, and what becomes of builds that are overtaken or disposed. Gates holds each build until
 * the test opens it, so the order in which builds start and finish is chosen by the test. Where
 * retries matter, the container's timers run on a FakeTime, and the moments of the attempts are
 * compared as milliseconds since the start. A rebuild after an invalidation waits for the next
 * read or drain, so the tests use one of them before they expect the next gate to be taken.
 */
#include "core/async/completer.h"
#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_error.h"
#include "core/state/provider_container.h"
#include "support/fake_time.h"

#include "support/boom.h"

#include <gtest/gtest.h>

#include <QList>
#include <deque>
#include <vector>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

using test::Boom;

// A build that waits for the test: each build takes the next gate.
class Gates {
public:
    SharedFuture<int> next() {
        // The queue order is the order in which the builds reached their wait, so open() and
        // fail() settle the oldest waiting build first.
        m_gates.emplace_back();
        return m_gates.back().future();
    }
    void open(int value) { take().complete(value); }
    void fail() { take().completeError(std::make_exception_ptr(Boom(QStringLiteral("down")))); }
    // Tells how many builds stand at a gate. Tests check it before they open several, because a
    // build that has not started yet has no gate to open.
    int waiting() const { return static_cast<int>(m_gates.size()); }

private:
    Completer<int> take() {
        // Needs a waiting gate, since front() on an empty deque is undefined behaviour. The gate
        // leaves the queue before it is completed, so a build that starts as a result queues up
        // behind the ones still waiting.
        Completer<int> gate = m_gates.front();
        m_gates.pop_front();
        return gate;
    }
    std::deque<Completer<int>> m_gates;
};

// The container's timers run on fake time.
Override fakeTimers(test::FakeTime& time) {
    // The test owns the FakeTime, so the shared_ptr must not delete it. The FakeTime has to be
    // declared before the container that uses it.
    return timerFactoryProvider.overrideWithValue(std::shared_ptr<TimerFactory>(&time, [](TimerFactory*) {}));
}

// A comparable picture of an AsyncValue. The three parts are independent: a failed reload, for
// example, has data and an error at the same time.
struct Seen {
    bool loading;
    std::optional<int> data;
    bool error;
    bool operator==(const Seen&) const = default;
};

Seen seen(const AsyncValue<int>& value) {
    // value() throws StateError when there is no data, so hasValue() has to be asked first.
    return {value.isLoading(), value.hasValue() ? std::optional<int>(value.value()) : std::nullopt, value.hasError()};
}

} // namespace

TEST(AsyncProvider, GoesFromLoadingToDataAndReadFutureWaitsForIt) {
    Gates gates;
    AsyncProvider<int> answer{[&](Ref&) { return gates.next().wait(); }, "answer"};
    ProviderContainer container;
    std::vector<Seen> heard;
    // The last argument makes the listener hear the present value at once, which gives the loading
    // entry in heard. Without it, the first entry would be the data.
    Subscription subscription = container.listen(
        answer, [&](const auto&, const AsyncValue<int>& next) { heard.push_back(seen(next)); }, true);

    const AsyncValue<int>& loading = container.read(answer);
    EXPECT_TRUE(loading.isLoading());
    EXPECT_FALSE(loading.hasValue());
    EXPECT_FALSE(loading.isRefreshing());
    // Reading the value without data is an error of the caller, not a default value.
    EXPECT_THROW(loading.value(), StateError);

    auto future = container.readFuture(answer);
    gates.open(42);
    EXPECT_EQ(runTask(std::move(future)), 42);
    EXPECT_EQ(heard, (std::vector<Seen>{{true, std::nullopt, false}, {false, 42, false}}));
    EXPECT_EQ(runTask(container.readFuture(answer)), 42) << "a loaded provider answers at once";
}

TEST(AsyncProvider, AReloadAndAFailureKeepThePreviousData) {
    Gates gates;
    AsyncProvider<int> answer{[&](Ref&) { return gates.next().wait(); }, "answer"};
    test::FakeTime time;
    ProviderContainer container{{fakeTimers(time)}};
    std::vector<Seen> heard;
    Subscription subscription =
        container.listen(answer, [&](const auto&, const AsyncValue<int>& next) { heard.push_back(seen(next)); });
    gates.open(1);
    time.settle();

    // The old data stays in place during the reload, which is what isRefreshing() tells apart from
    // a first load.
    container.invalidate(answer);
    time.settle();
    EXPECT_TRUE(container.read(answer).isRefreshing());
    // The failure also plans a retry on the fake clock. This test never advances that clock, so no
    // third build asks for a gate.
    gates.fail();
    time.settle();

    const AsyncValue<int>& failed = container.read(answer);
    EXPECT_FALSE(failed.isLoading());
    EXPECT_TRUE(failed.hasValue());
    EXPECT_EQ(failed.value(), 1);
    EXPECT_EQ(errorTypeName(failed.error()), QStringLiteral("Boom"));
    // First load: data 1. Reload: loading with 1 still there. Failure: no longer loading, 1 kept,
    // error set.
    EXPECT_EQ(heard, (std::vector<Seen>{{false, 1, false}, {true, 1, false}, {false, 1, true}}));
    // The kept data does not count as an answer here: the latest outcome is the failure, and
    // readFuture passes it on.
    EXPECT_THROW(runTask(container.readFuture(answer)), Boom);
}

TEST(AsyncProvider, AFailedBuildIsRetriedTenTimesWithDoublingDelaysUpTo6400Ms) {
    test::FakeTime time;
    const QDateTime start = time.now();
    std::vector<qint64> attempts;
    // With no co_await or co_return in it, this lambda is a plain function, so Boom leaves the
    // call itself and not a task. The provider has to treat that as a failed build too.
    AsyncProvider<int> broken{[&](Ref&) -> QCoro::Task<int> {
                                  attempts.push_back(start.msecsTo(time.now()));
                                  throw Boom(QStringLiteral("down"));
                              },
                              "broken"};
    ProviderContainer container{{fakeTimers(time)}};
    Subscription subscription = container.listen(broken, [](const auto&, const auto&) {});

    time.advance(120s);
    // The delays are 200, 400, 800, 1600, 3200 and 6400 ms and then stay at 6400. Summed up, the
    // sixth retry comes at 12600 and the tenth at 12600 + 4 * 6400 = 38200, which makes eleven
    // attempts with the first.
    EXPECT_EQ(attempts,
              (std::vector<qint64>{0, 200, 600, 1400, 3000, 6200, 12600, 19000, 25400, 31800, 38200}));
    EXPECT_TRUE(container.read(broken).hasError());
    EXPECT_FALSE(container.read(broken).isLoading()) << "retries do not flip the value back to loading";
    // After the last retry nothing may be left on the clock, or a broken provider would keep a
    // timer running for good.
    EXPECT_EQ(time.activeTimers(), 0);
}

TEST(AsyncProvider, AnInvalidationRestartsTheRetryCountAndASuccessfulRetryGivesData) {
    test::FakeTime time;
    const QDateTime start = time.now();
    std::vector<qint64> attempts;
    // The attempts at 0, 200, 600 and 700 ms fail and use up the four failures. The fifth, at 900
    // ms, succeeds.
    int failuresLeft = 4;
    AsyncProvider<int> flaky{[&](Ref&) -> QCoro::Task<int> {
                                 attempts.push_back(start.msecsTo(time.now()));
                                 if (failuresLeft-- > 0) {
                                     throw Boom(QStringLiteral("down"));
                                 }
                                 co_return 9;
                             },
                             "flaky"};
    ProviderContainer container{{fakeTimers(time)}};
    Subscription subscription = container.listen(flaky, [](const auto&, const auto&) {});

    // Stops between two attempts: the third failure at 600 ms put the next retry at 600 + 800 =
    // 1400 ms. The invalidation at 700 ms must replace that retry, not add to it.
    time.advance(700ms);
    EXPECT_EQ(attempts, (std::vector<qint64>{0, 200, 600}));
    container.invalidate(flaky);
    time.advance(100ms);
    EXPECT_EQ(attempts, (std::vector<qint64>{0, 200, 600, 700}));
    time.advance(200ms);
    EXPECT_EQ(attempts, (std::vector<qint64>{0, 200, 600, 700, 900})) << "200 ms again, not 1600";
    EXPECT_EQ(container.read(flaky).value(), 9);
    EXPECT_FALSE(container.read(flaky).hasError());
}

TEST(AsyncProvider, WatchFutureWaitsForTheDataAndRebuildsOnlyForANewLoad) {
    Gates gates;
    AsyncProvider<int> user{[&](Ref&) { return gates.next().wait(); }, "user"};
    int builds = 0;
    AsyncProvider<QString> title{[&](Ref& ref) -> QCoro::Task<QString> {
                                     ++builds;
                                     // The wait is for the user's data, so the title stays in this
                                     // one build while the user goes from loading to data.
                                     const int id = co_await ref.watchFuture(user);
                                     co_return QStringLiteral("user ") + QString::number(id);
                                 },
                                 "title"};
    ProviderContainer container;
    Subscription subscription = container.listen(title, [](const auto&, const auto&) {});
    gates.open(7);
    EXPECT_EQ(runTask(container.readFuture(title)), QStringLiteral("user 7"));
    EXPECT_EQ(builds, 1) << "the user's loading-to-data change does not restart the title";

    container.invalidate(user);
    // Both rebuilds happen in this drain: the user starts a new load and the title starts to wait
    // for it. Only then is there a gate for open(8).
    drainMicrotasks();
    EXPECT_EQ(builds, 2);
    gates.open(8);
    EXPECT_EQ(runTask(container.readFuture(title)), QStringLiteral("user 8"));
    EXPECT_TRUE(container.read(title).hasValue());
}

TEST(AsyncProvider, ARebuildDuringALoadDropsTheOvertakenOutcomeAndAwaitersGetTheNewest) {
    Gates gates;
    AsyncProvider<int> answer{[&](Ref&) { return gates.next().wait(); }, "answer"};
    ProviderContainer container;
    // Nothing listens to the provider. readFuture alone starts the first build and takes the first
    // gate.
    auto early = container.readFuture(answer);
    container.invalidate(answer);
    // The invalidation only marks the provider. This read starts the second build at once, so that
    // two builds wait at the same time.
    container.read(answer);
    ASSERT_EQ(gates.waiting(), 2);
    // Opens the older gate, whose build has been overtaken. Its value 1 must not show up, not even
    // for the future taken before the rebuild.
    gates.open(1);
    drainMicrotasks();
    EXPECT_TRUE(container.read(answer).isLoading()) << "the overtaken build's outcome is dropped";
    gates.open(2);
    EXPECT_EQ(runTask(std::move(early)), 2);
    EXPECT_EQ(container.read(answer).value(), 2);
}

TEST(AsyncProvider, AValueOverrideIsDataAtOnceAndFamilyMembersLoadOnTheirOwn) {
    AsyncProvider<QList<int>> numbers{[](Ref&) -> QCoro::Task<QList<int>> {
                                          co_await nextTurn();
                                          co_return QList<int>{1};
                                      },
                                      "numbers"};
    ProviderContainer container{{numbers.overrideWithValue({4, 5})}};
    // The build would need a turn before it had data. The override gives data on the first read,
    // without a loading state.
    EXPECT_EQ(container.read(numbers).value(), (QList<int>{4, 5}));

    Gates gates;
    int builds = 0;
    AutoDisposeFamily<AsyncProvider<int>, int> doubled{[&](Ref&, const int& base) -> QCoro::Task<int> {
                                                           ++builds;
                                                           // Base 10 takes the first gate and gives 10 * 2 + 1
                                                           // = 21. Base 20 takes the second and gives 20 * 2 +
                                                           // 2 = 42. The two futures for base 10 share one
                                                           // member, which is why there are two builds for
                                                           // three calls.
                                                           co_return base * 2 + co_await gates.next();
                                                       },
                                                       "doubled"};
    auto first = container.readFuture(doubled(10));
    auto second = container.readFuture(doubled(10));
    auto other = container.readFuture(doubled(20));
    gates.open(1);
    gates.open(2);
    EXPECT_EQ(runTask(std::move(first)), 21);
    EXPECT_EQ(runTask(std::move(second)), 21);
    EXPECT_EQ(runTask(std::move(other)), 42);
    EXPECT_EQ(builds, 2);
    drainMicrotasks();
    EXPECT_FALSE(container.exists(doubled(10))) << "readFuture holds an auto-dispose member only until it loads";
}

TEST(AsyncProvider, ABuildOutlivedByItsCoroutineFindsItsRefEnded) {
    Gates gates;
    std::vector<bool> mounted;
    bool readFailed = false;
    Provider<int> other{[](Ref&) { return 1; }, "other"};
    AutoDisposeAsyncProvider<int> slow{[&](Ref& ref) -> QCoro::Task<int> {
                                           // A bare wait without the lifetime guard, so the
                                           // coroutine goes on after its provider has been
                                           // disposed. This is the case in which a build meets an
                                           // ended Ref.
                                           const int value = co_await gates.next();
                                           mounted.push_back(ref.mounted());
                                           try {
                                               ref.read(other);
                                           } catch (const StateError&) {
                                               readFailed = true;
                                           }
                                           co_return value;
                                       },
                                       "slow"};
    {
        ProviderContainer container;
        // A read does not keep an auto-dispose provider alive, so it is gone after the next drain
        // although its build is still waiting.
        container.read(slow);
        drainMicrotasks();
        EXPECT_FALSE(container.exists(slow));
    }
    // By now the container is destroyed as well. The Ref still has to answer mounted() with false
    // and refuse a read with StateError, instead of reaching into the container.
    gates.open(1);
    drainMicrotasks();
    EXPECT_EQ(mounted, std::vector<bool>{false});
    EXPECT_TRUE(readFailed);
}

TEST(AsyncProvider, CoroutinesOvertakenByLaterBuildsEachKeepTheirOwnEndedRef) {
    Gates gates;
    std::vector<std::pair<int, bool>> mounted;
    AsyncProvider<int> slow{[&](Ref& ref) -> QCoro::Task<int> {
                                // Not guarded, so each overtaken coroutine also runs to its end
                                // and reports on the Ref it was given.
                                const int value = co_await gates.next();
                                mounted.emplace_back(value, ref.mounted());
                                co_return value;
                            },
                            "slow"};
    ProviderContainer container;
    container.read(slow);
    // The first build and three rebuilds make four coroutines. Each read starts its build at once,
    // so build n takes gate n.
    for (int rebuild = 0; rebuild < 3; ++rebuild) {
        container.invalidate(slow);
        container.read(slow);
    }
    ASSERT_EQ(gates.waiting(), 4);
    for (int build = 1; build <= 4; ++build) {
        // Build n gets the value n, which ties each entry in mounted to its build. If a later
        // build reused a Ref, one of the first three would report true.
        gates.open(build);
        drainMicrotasks();
    }
    EXPECT_EQ(mounted, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, false}, {4, true}}))
        << "a Ref that a running coroutine holds never serves a later build";
    EXPECT_EQ(container.read(slow).value(), 4);
}

TEST(AsyncProvider, AnOvertakenBuildEndsAtItsLifetimeAndItsTokenIsCancelled) {
    Gates gates;
    std::vector<CancelToken> tokens;
    QStringList reached;
    AsyncProvider<int> answer{[&](Ref& ref) -> QCoro::Task<int> {
                                  tokens.push_back(ref.cancelToken());
                                  // A copy for this build: tokens grows with later builds, so its
                                  // size after the wait would give the wrong number.
                                  const int build = static_cast<int>(tokens.size());
                                  const int value = co_await ref.lifetime().guard(gates.next());
                                  reached << QStringLiteral("build %1 after its wait").arg(build);
                                  co_return value;
                              },
                              "answer"};
    test::FakeTime time;
    ProviderContainer container{{fakeTimers(time)}};
    auto early = container.readFuture(answer);
    container.invalidate(answer);
    // Still one token: the invalidation ends the old build's lifetime right away, but the new
    // build starts only with the next read.
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_TRUE(tokens[0].isCancelled()) << "cancelled as soon as the build is overtaken";
    container.read(answer);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_FALSE(tokens[1].isCancelled());

    // The first build's guard has already ended its wait, so this value reaches nobody. The gate
    // must still be opened, because open() takes the oldest first.
    gates.open(1);
    gates.open(2);
    EXPECT_EQ(runTask(std::move(early)), 2);
    EXPECT_EQ(reached, QStringList{QStringLiteral("build 2 after its wait")});
    // Long enough for a retry: the default policy waits 200 ms before the first one. A third token
    // would mean that the end of the overtaken build was taken for a failure.
    time.advance(60s);
    EXPECT_EQ(tokens.size(), 2u) << "the overtaken build's LifetimeEnded is not retried";
    EXPECT_EQ(container.read(answer).value(), 2);
    EXPECT_FALSE(container.read(answer).hasError());
}

TEST(AsyncProvider, DisposalCutsTheRunningBuildsLifetime) {
    Gates gates;
    CancelToken token;
    bool reached = false;
    AutoDisposeAsyncProvider<int> slow{[&](Ref& ref) -> QCoro::Task<int> {
                                           // Copied out of the build so that the test can ask for
                                           // its state after the provider is gone. The copy sees
                                           // the cancellation.
                                           token = ref.cancelToken();
                                           co_await ref.lifetime().guard(gates.next());
                                           reached = true;
                                           co_return 1;
                                       },
                                       "slow"};
    ProviderContainer container;
    container.read(slow);
    drainMicrotasks();
    EXPECT_FALSE(container.exists(slow));
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(token.reason(), QStringLiteral("owner gone"));
    // The gate opens only after disposal. The guard has ended the wait by then, so the line after
    // it in the build must not run.
    gates.open(1);
    drainMicrotasks();
    EXPECT_FALSE(reached);
}

namespace {

// Attempts of a provider that always fails with what make() throws, in ms since the start.
template <typename Make>
std::vector<qint64> attemptsOf(Make make, RetryPolicy retry = {}) {
    test::FakeTime time;
    const QDateTime start = time.now();
    std::vector<qint64> attempts;
    AsyncProvider<int> failing{[&](Ref&) -> QCoro::Task<int> {
                                   attempts.push_back(start.msecsTo(time.now()));
                                   // make() always throws, so the co_return below is not reached.
                                   // It is still needed: it makes the lambda a coroutine, so the
                                   // failure arrives through the task and not from the call.
                                   make();
                                   co_return 0;
                               },
                               "failing", retry};
    ProviderContainer container{{fakeTimers(time)}};
    Subscription subscription = container.listen(failing, [](const auto&, const auto&) {});
    // Outlasts the default policy, whose last retry comes at 38.2 s, so the list is complete when
    // it is returned.
    time.advance(120s);
    return attempts;
}

} // namespace

TEST(AsyncProvider, CancellationsAndStateErrorsAreNeverRetried) {
    const std::vector<std::pair<const char*, std::function<void()>>> failures{
        {"Cancelled", [] { throw Cancelled(QStringLiteral("closed")); }},
        {"LifetimeEnded", [] { throw LifetimeEnded(); }},
        {"cancelled ApiError", [] { throw ApiError(ApiErrorKind::cancelled); }},
        {"StateError", [] { throw StateError(QStringLiteral("bug")); }},
    };
    // A single attempt at 0 ms means that no retry was made in the whole 120 s. The name tells in
    // the output which kind of failure broke the rule.
    for (const auto& [name, make] : failures) {
        EXPECT_EQ(attemptsOf(make), std::vector<qint64>{0}) << name;
    }
    // The counterpart to the cancelled ApiError: the same type with another kind gets the first
    // attempt and the ten default retries.
    EXPECT_EQ(attemptsOf([] { throw ApiError(ApiErrorKind::network); }).size(), 11u) << "other failures are retried";
}

TEST(AsyncProvider, EachProviderHasItsOwnRetryPolicy) {
    const auto boom = [] { throw Boom(QStringLiteral("down")); };
    // The delays double from 1 s to 2 s, and the next would be 4 s but is held at maxDelay, 3 s.
    // So the attempts come at 0, 1000, 1000 + 2000 = 3000 and 3000 + 3000 = 6000 ms.
    EXPECT_EQ(attemptsOf(boom, RetryPolicy{.maxRetries = 3, .firstDelay = 1s, .maxDelay = 3s}),
              (std::vector<qint64>{0, 1000, 3000, 6000}));
    EXPECT_EQ(attemptsOf(boom, RetryPolicy::never()), std::vector<qint64>{0});
    // The number of retries stays at its default, so it is the predicate alone that stops them: it
    // sees a Boom and says no.
    const RetryPolicy onlyNetwork{.retryIf = [](const std::exception_ptr& error) {
        return errorTypeName(error) == QStringLiteral("ApiError");
    }};
    EXPECT_EQ(attemptsOf(boom, onlyNetwork), std::vector<qint64>{0});

    test::FakeTime time;
    std::vector<int> attempts;
    AutoDisposeFamily<AsyncProvider<int>, int> members{[&](Ref&, const int& id) -> QCoro::Task<int> {
                                                           attempts.push_back(id);
                                                           throw Boom(QStringLiteral("down"));
                                                       },
                                                       "members", RetryPolicy{.maxRetries = 1, .firstDelay = 50ms}};
    ProviderContainer container{{fakeTimers(time)}};
    Subscription subscription = container.listen(members(4), [](const auto&, const auto&) {});
    time.advance(10s);
    // One attempt at once and one retry after 50 ms, both with the member's key 4. Under the
    // default policy, 10 s would give six attempts.
    EXPECT_EQ(attempts, (std::vector<int>{4, 4})) << "a family's members follow the family's policy";
}

TEST(AsyncProvider, ACoroutineStartedByASyncBuildEndsQuietlyWhenTheBuildEnds) {
    Gates gates;
    std::vector<int> shown;
    // Kept in a local that outlives the container. The captures of a coroutine lambda live in the
    // lambda and not in the coroutine, so a temporary would leave them dangling after the first
    // wait.
    const auto show = [&](Ref& ref) -> QCoro::Task<> {
        const int value = co_await ref.lifetime().guard(gates.next());
        shown.push_back(value);
    };
    Provider<int> screen{[&](Ref& ref) {
                             // The build returns 0 without waiting, and show() goes on by itself.
                             // Its only tie to the build is the guard on this Ref's lifetime.
                             detach(show(ref), QStringLiteral("show failed"));
                             return 0;
                         },
                         "screen"};
    ProviderContainer container;
    container.read(screen);
    container.invalidate(screen);
    container.read(screen);
    // The first gate belongs to the build that the invalidation ended, so 1 is not shown. The
    // second belongs to the current build.
    gates.open(1);
    gates.open(2);
    drainMicrotasks();
    EXPECT_EQ(shown, std::vector<int>{2}) << "only the current build's coroutine goes on";
}
