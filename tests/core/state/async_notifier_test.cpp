/*
 * Drives an AsyncNotifier through loading, updates, rebuilds, failure and disposal, with loads
 * that finish only when the test says so. RoomListNotifier watches the account, asks the Store
 * behind g_store for a load and awaits it under the guard of its build's lifetime. The tests
 * finish or fail the oldest open load and then let the waiting coroutines run with runTask,
 * drainMicrotasks or the fake clock. What they compare is the provider's value, the futures handed
 * out earlier and the number of builds.
 */
#include "core/async/completer.h"
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/state/provider_container.h"
#include "support/boom.h"
#include "support/fake_time.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

using test::Boom;

// A room list as the chat repository keeps it: the first build loads what the store has
// (a load the test completes by hand), later pushes from the socket update it in place.
struct Store {
    // Open loads, oldest first. finish() and fail() take the front one, so a load must be open
    // when they are called: front() on an empty deque is undefined behaviour.
    std::deque<Completer<QStringList>> loads;
    // The account of each load in the order they began, which shows which builds reached the
    // store.
    QStringList builds;

    SharedFuture<QStringList> load(const QString& account) {
        builds << account;
        loads.emplace_back();
        return loads.back().future();
    }
    void finish(QStringList rooms) {
        // Taken off the queue before it completes, so whatever the completion sets off finds only
        // the loads still open. The copy stands for the queued Completer, whose future the build
        // already holds.
        Completer<QStringList> load = loads.front();
        loads.pop_front();
        load.complete(std::move(rooms));
    }
    void fail() {
        Completer<QStringList> load = loads.front();
        loads.pop_front();
        load.completeError(std::make_exception_ptr(Boom(QStringLiteral("disk"))));
    }
};

// The provider is given only a name and makes the notifier itself, so the store can't be passed in
// and is reached through this pointer. The fixture sets and clears it, so a build needs a running
// AsyncNotifierTest.
Store* g_store = nullptr;

class AccountNotifier : public Notifier<QString> {
public:
    QString build() override { return QStringLiteral("ann"); }
    void set(const QString& account) { setState(account); }
};

const NotifierProvider<AccountNotifier> accountProvider{"accountProvider"};

class RoomListNotifier : public AsyncNotifier<QStringList> {
public:
    QCoro::Task<QStringList> build(Ref& ref) override {
        // Watched before the first wait, so a change of account while the load still runs already
        // starts a new build.
        const QString account = ref.watch(accountProvider);
        ++builds;
        // The guard ends this wait with LifetimeEnded once the build is overtaken or the provider
        // disposed, even if the load never finishes.
        co_return co_await ref.lifetime().guard(g_store->load(account));
    }

    // A room pushed by the socket.
    QCoro::Task<QStringList> roomArrived(QString room) {
        // The room is captured by value because the function may run long after this call
        // returned: during a load, update() holds it back until there is data to apply it to.
        return update([room](const QStringList& rooms) { return rooms + QStringList{room}; });
    }

    // Counts over the notifier's whole life. Rebuilds keep the same object, so the count goes on
    // instead of starting at 0.
    int builds = 0;
};

const AsyncNotifierProvider<RoomListNotifier> roomListProvider{"roomListProvider"};

class AsyncNotifierTest : public ::testing::Test {
protected:
    AsyncNotifierTest() { g_store = &store; }
    ~AsyncNotifierTest() override { g_store = nullptr; }

    static Override fakeTimers(test::FakeTime& time) {
        // The deleter does nothing because the test owns the FakeTime on its stack. Declare the
        // FakeTime before the container, so that it outlives the timers the container holds.
        return timerFactoryProvider.overrideWithValue(std::shared_ptr<TimerFactory>(&time, [](TimerFactory*) {}));
    }

    Store store;
};

} // namespace

TEST_F(AsyncNotifierTest, LoadsFirstAndAppliesUpdatesInOrderOnTopOfTheLoadedData) {
    ProviderContainer container;
    std::vector<QStringList> heard;
    Subscription subscription = container.listen(roomListProvider, [&](const auto&, const AsyncValue<QStringList>& next) {
        if (next.hasValue()) {
            heard.push_back(next.value());
        }
    });
    EXPECT_TRUE(container.read(roomListProvider).isLoading());

    auto& rooms = container.read(roomListProvider.notifier());
    auto first = rooms.roomArrived(QStringLiteral("c"));
    auto second = rooms.roomArrived(QStringLiteral("d"));
    store.finish({QStringLiteral("a"), QStringLiteral("b")});
    // The second task is run first on purpose: the order of the updates comes from the calls, not
    // from who is awaited first. "c" is added to {a, b}, then "d" to {a, b, c}.
    EXPECT_EQ(runTask(std::move(second)), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(runTask(std::move(first)), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(heard, (std::vector<QStringList>{{"a", "b"}, {"a", "b", "c"}, {"a", "b", "c", "d"}}));

    auto third = rooms.roomArrived(QStringLiteral("e"));
    EXPECT_EQ(container.read(roomListProvider).value().size(), 5) << "loaded: an update applies at once";
    EXPECT_EQ(runTask(container.readFuture(roomListProvider)).size(), 5) << "later awaiters get the newest data";
    EXPECT_EQ(runTask(std::move(third)).size(), 5);
}

TEST_F(AsyncNotifierTest, ARebuildOvertakesARunningLoadAndKeepsTheSameNotifier) {
    ProviderContainer container;
    Subscription subscription = container.listen(roomListProvider, [](const auto&, const auto&) {});
    auto& rooms = container.read(roomListProvider.notifier());
    // Taken while ann's load is running, yet it must end with bo's rooms: a future stays open
    // across a rebuild.
    auto early = container.readFuture(roomListProvider);

    container.read(accountProvider.notifier()).set(QStringLiteral("bo"));
    drainMicrotasks();
    EXPECT_EQ(store.builds, (QStringList{"ann", "bo"}));
    // The oldest load is ann's, which the rebuild has overtaken, so the provider has to stay in
    // loading.
    store.finish({QStringLiteral("ann's room")});
    drainMicrotasks();
    EXPECT_TRUE(container.read(roomListProvider).isLoading()) << "the overtaken load's outcome is dropped";
    store.finish({QStringLiteral("bo's room")});
    EXPECT_EQ(runTask(std::move(early)), QStringList{QStringLiteral("bo's room")});
    EXPECT_EQ(&container.read(roomListProvider.notifier()), &rooms);
    EXPECT_EQ(rooms.builds, 2);
}

TEST_F(AsyncNotifierTest, SetStateDuringALoadGivesWayToItsOutcomeAndAfterItIsTheNewOutcome) {
    ProviderContainer container;
    Subscription subscription = container.listen(roomListProvider, [](const auto&, const auto&) {});
    auto& rooms = container.read(roomListProvider.notifier());

    // Shown at once, but the running load is not cancelled and replaces it with "loaded" when it
    // finishes.
    rooms.setState(AsyncValue<QStringList>::data({QStringLiteral("cached")}));
    EXPECT_EQ(container.read(roomListProvider).value(), QStringList{QStringLiteral("cached")});
    store.finish({QStringLiteral("loaded")});
    EXPECT_EQ(runTask(container.readFuture(roomListProvider)), QStringList{QStringLiteral("loaded")});
    EXPECT_EQ(container.read(roomListProvider).value(), QStringList{QStringLiteral("loaded")});

    int titleBuilds = 0;
    AsyncProvider<QString> title{[&](Ref& ref) -> QCoro::Task<QString> {
                                     ++titleBuilds;
                                     const QStringList list = co_await ref.watchFuture(roomListProvider);
                                     co_return list.join(QLatin1Char(','));
                                 },
                                 "title"};
    Subscription titleSubscription = container.listen(title, [](const auto&, const auto&) {});
    EXPECT_EQ(runTask(container.readFuture(title)), QStringLiteral("loaded"));
    // No load is running now, so this value counts as an outcome of its own and the title builds a
    // second time.
    rooms.setState(AsyncValue<QStringList>::data({QStringLiteral("x"), QStringLiteral("y")}));
    drainMicrotasks();
    EXPECT_EQ(runTask(container.readFuture(title)), QStringLiteral("x,y")) << "a new outcome reaches watchFuture";
    EXPECT_EQ(titleBuilds, 2);
}

TEST_F(AsyncNotifierTest, AFailedLoadIsRetriedAsThePolicySaysAndUpdatesFailWithIt) {
    const AsyncNotifierProvider<RoomListNotifier> retried{"retried", RetryPolicy{.maxRetries = 1, .firstDelay = 100ms}};
    test::FakeTime time;
    ProviderContainer container{{fakeTimers(time)}};
    Subscription subscription = container.listen(retried, [](const auto&, const auto&) {});
    auto& rooms = container.read(retried.notifier());
    // Waits for the first load. When that load fails, the update fails with the same Boom and is
    // not kept for the retry.
    auto update = rooms.roomArrived(QStringLiteral("late"));

    store.fail();
    time.settle();
    EXPECT_TRUE(container.read(retried).hasError());
    EXPECT_THROW(runTask(std::move(update)), Boom);
    // The first failure came at 0 ms and the single retry is due after 100 ms, which makes two
    // builds. The second failure uses up the policy, so the next 10 s bring no third.
    time.advance(100ms);
    EXPECT_EQ(rooms.builds, 2);
    store.fail();
    time.advance(10s);
    EXPECT_EQ(rooms.builds, 2) << "one retry only";
    EXPECT_EQ(errorTypeName(container.read(retried).error()), QStringLiteral("Boom"));
}

TEST_F(AsyncNotifierTest, DisposalEndsTheLoadAndThePendingUpdates) {
    AutoDisposeFamily<AsyncNotifierProvider<RoomListNotifier>, int> perTab{
        [](const int&) { return std::make_unique<RoomListNotifier>(); }, "perTab"};
    ProviderContainer container;
    Subscription subscription = container.listen(perTab(1), [](const auto&, const auto&) {});
    auto update = container.read(perTab(1).notifier()).roomArrived(QStringLiteral("late"));
    // This was the only subscription, so the member is disposed in the next drain, with its load
    // open and the update still waiting.
    subscription.close();
    drainMicrotasks();
    EXPECT_FALSE(container.exists(perTab(1)));
    EXPECT_THROW(runTask(std::move(update)), LifetimeEnded);
    // The store may answer after the notifier is gone. This must pass without reaching the
    // disposed provider.
    store.finish({QStringLiteral("too late")});
    drainMicrotasks();
}
