/*
 * Checks how widgets and plain Consumers follow providers: what makes them rebuild, when, and what
 * they let go of. A change or a request only asks for a rebuild, which runs once when the
 * microtasks are drained. Each rebuild renews the set of watched providers, and auto-dispose
 * providers that nobody watches any more end in the same way. The screens here sit below a
 * ProviderScope, whose container they find through their parents, while other tests hand a
 * container and an owner widget to a Consumer directly.
 */
#include "core/async/cancel_token.h"
#include "core/async/microtask.h"
#include "core/state/consumer_widget.h"
#include "core/state/provider_scope.h"
#include "support/boom.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace ravolin;

namespace {

using test::Boom;

class CounterNotifier : public Notifier<int> {
public:
    int build() override { return 0; }
    void increment() { add(1); }
    void add(int amount) { setState(state() + amount); }
};

const NotifierProvider<CounterNotifier> counterProvider{"counterProvider"};

// Set by a screen that shows details; details exist only while some screen shows them.
class ShowDetailsNotifier : public Notifier<bool> {
public:
    bool build() override { return true; }
    void set(bool show) { setState(show); }
};

const NotifierProvider<ShowDetailsNotifier> showDetailsProvider{"showDetailsProvider"};

// Runs on through all tests of the program, so compare differences and not absolute counts.
int g_detailBuilds = 0;
const AutoDisposeProvider<QString> detailProvider{[](Ref& ref) {
                                                      ++g_detailBuilds;
                                                      return QStringLiteral("details of ") +
                                                             QString::number(ref.watch(counterProvider));
                                                  },
                                                  "detailProvider"};

// One cancel token per screen key, cancelled with key + " closed" once no screen uses it.
const AutoDisposeFamily<Provider<CancelToken>, QString> screenTokenProvider{
    [](Ref& ref, const QString& key) {
        CancelToken token;
        // The hook gets its own copy of the token. Copies share one state, so the cancellation is
        // seen through every copy a screen has kept.
        ref.onDispose([token, key] { token.cancel(key + QStringLiteral(" closed")); });
        return token;
    },
    "screenTokenProvider"};

class CounterScreen : public ConsumerWidget {
public:
    explicit CounterScreen(QWidget* parent) : ConsumerWidget(parent), m_label(new QLabel(this)) {
        m_label->setObjectName(QStringLiteral("count"));
        // Called here and not in the base class, because a virtual call from a base constructor
        // would not reach this rebuild(). The label must exist by now, since rebuild() writes to
        // it.
        rebuildNow();
    }

    int rebuilds = 0;
    CancelToken token;

protected:
    void rebuild() override {
        ++rebuilds;
        QString text = QString::number(watch(counterProvider));
        // With details off, detailProvider is not watched in this rebuild, and the watch from the
        // rebuild before is dropped.
        if (watch(showDetailsProvider)) {
            text += QStringLiteral(" ") + watch(detailProvider);
        }
        token = watch(screenTokenProvider(QStringLiteral("counter")));
        m_label->setText(text);
    }

private:
    QLabel* m_label;
};

// A record without ==.
struct Unordered {
    int count = 0;
};

// Asks at compile time whether select() accepts a selector, so that a refused one can be tested
// without breaking the build.
template <typename F>
concept ConsumerCanSelect = requires(Consumer& consumer, F selector) { consumer.select(counterProvider, selector); };

QString countText(QWidget& screen) {
    return screen.findChild<QLabel*>(QStringLiteral("count"))->text();
}

} // namespace

TEST(Consumer, ManyChangesInOneTurnGiveOneRebuild) {
    ProviderScope scope;
    // The scope is the parent widget and deletes the screen, so tests need no delete of their own
    // unless closing the screen is the point.
    auto* screen = new CounterScreen(&scope);
    EXPECT_EQ(screen->rebuilds, 1);
    EXPECT_EQ(countText(*screen), QStringLiteral("0 details of 0"));

    auto& counter = scope.container().read(counterProvider.notifier());
    for (int i = 0; i < 10; ++i) {
        counter.increment();
    }
    EXPECT_EQ(screen->rebuilds, 1) << "the rebuild waits for a later turn";
    drainMicrotasks();
    EXPECT_EQ(screen->rebuilds, 2);
    EXPECT_EQ(countText(*screen), QStringLiteral("10 details of 10"));
    // A second drain shows that the ten changes left no further rebuild behind.
    drainMicrotasks();
    EXPECT_EQ(screen->rebuilds, 2);
}

TEST(Consumer, WatchesARebuildNoLongerMakesAreLetGo) {
    ProviderScope scope;
    auto* screen = new CounterScreen(&scope);
    ProviderContainer& container = scope.container();
    EXPECT_TRUE(container.exists(detailProvider));

    container.read(showDetailsProvider.notifier()).set(false);
    drainMicrotasks();
    EXPECT_EQ(countText(*screen), QStringLiteral("0"));
    EXPECT_FALSE(container.exists(detailProvider));

    // Taken after the details were dropped, so the next change shows its own effect: one rebuild
    // of the screen and none of the details.
    const int rebuilds = screen->rebuilds;
    const int detailBuilds = g_detailBuilds;
    container.read(counterProvider.notifier()).increment();
    drainMicrotasks();
    EXPECT_EQ(screen->rebuilds, rebuilds + 1);
    EXPECT_EQ(g_detailBuilds, detailBuilds) << "nothing rebuilds the dropped details";
}

TEST(Consumer, ClosingTheScreenEndsItsSubscriptionsAndAutoDisposeProvidersFollow) {
    ProviderScope scope;
    auto* screen = new CounterScreen(&scope);
    ProviderContainer& container = scope.container();
    // A copy, because the screen and its member are gone when the token is checked.
    const CancelToken token = screen->token;
    const int rebuilds = screen->rebuilds;

    // Leaves a rebuild pending while the screen is deleted. The drain must drop it instead of
    // calling into the deleted widget.
    container.read(counterProvider.notifier()).increment();
    delete screen;
    drainMicrotasks();
    EXPECT_FALSE(container.exists(detailProvider));
    EXPECT_FALSE(container.exists(screenTokenProvider(QStringLiteral("counter"))));
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(token.reason(), QStringLiteral("counter closed"));
    EXPECT_EQ(rebuilds, 1);
}

TEST(Consumer, ReopeningAScreenWithinOneEventKeepsItsProviders) {
    ProviderScope scope;
    auto* first = new CounterScreen(&scope);
    const CancelToken token = first->token;
    delete first;
    // Opened before the drain. Disposal waits for the microtasks, and by then the new screen
    // watches the same key, so the token provider is kept and nothing is cancelled.
    auto* second = new CounterScreen(&scope);
    drainMicrotasks();
    EXPECT_EQ(second->token, token);
    EXPECT_FALSE(token.isCancelled());
}

TEST(Consumer, SelectRebuildsOnlyForTheSelectedPartAndListenCallsBack) {
    ProviderContainer container;
    QWidget owner;
    int rebuilds = 0;
    bool parity = false;
    std::vector<int> heard;
    // The callback uses the consumer it belongs to. That works because it first runs in
    // rebuildNow(), after the constructor has finished.
    Consumer consumer(container, &owner, [&] {
        ++rebuilds;
        parity = consumer.select(counterProvider, [](int count) { return count % 2 == 0; });
        consumer.listen(counterProvider, [&](const auto&, const int& next) { heard.push_back(next); });
    });
    consumer.rebuildNow();
    auto& counter = container.read(counterProvider.notifier());

    // From 0 to 1 the parity changes, which gives the second rebuild. Adding 2 leads to 3, which
    // is odd again, so no third one follows.
    counter.increment();
    drainMicrotasks();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_FALSE(parity);
    counter.add(2);
    drainMicrotasks();
    EXPECT_EQ(rebuilds, 2) << "still odd: the selected part is the same";
    // listen() hears each change, also those that select() ignores. If the second rebuild had
    // added a listener instead of renewing it, 3 would stand here twice.
    EXPECT_EQ(heard, (std::vector<int>{1, 3})) << "one listener, renewed by each rebuild";
}

TEST(Consumer, AConsumerWhoseWidgetIsGoneNeitherRebuildsNorKeepsProviders) {
    ProviderContainer container;
    auto* owner = new QWidget;
    int rebuilds = 0;
    Consumer consumer(container, owner, [&] {
        ++rebuilds;
        consumer.watch(detailProvider);
    });
    consumer.rebuildNow();
    container.read(counterProvider.notifier()).increment();
    // Only the widget goes, while the Consumer itself lives on with a rebuild pending. It has to
    // notice that its owner is gone, skip the rebuild and release its watches.
    delete owner;
    drainMicrotasks();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(container.exists(detailProvider));
}

TEST(Consumer, AFailingRebuildIsLoggedNotThrownAndAChangeOfWhatItWatchedRetriesIt) {
    test::LogCapture log;
    bool failing = true;
    const Provider<int> flaky{[&](Ref&) {
                                  if (failing) {
                                      throw Boom(QStringLiteral("secret"));
                                  }
                                  return 7;
                              },
                              "flaky"};
    ProviderContainer container;
    QWidget owner;
    int shown = 0;
    Consumer consumer(container, &owner, [&] { shown = consumer.watch(flaky); });

    EXPECT_NO_THROW(consumer.rebuildNow());
    // The log names only the type of the error. Its text may hold private data and must not
    // appear.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("state: rebuild failed (Boom)")});
    failing = false;
    // The failed rebuild still counts as watching flaky, or this invalidation would not reach the
    // consumer and shown would stay 0.
    container.invalidate(flaky);
    drainMicrotasks();
    EXPECT_EQ(shown, 7);
}

TEST(Consumer, AScreensOwnRequestsShareOneRebuildWithTheChangesOfTheTurn) {
    ProviderScope scope;
    auto* screen = new CounterScreen(&scope);
    const int rebuilds = screen->rebuilds;
    screen->requestRebuild();
    scope.container().read(counterProvider.notifier()).increment();
    // Two requests and one change of a watched provider fall into the same turn and have to end in
    // a single rebuild.
    screen->requestRebuild();
    EXPECT_EQ(screen->rebuilds, rebuilds) << "a request waits for a later turn";
    drainMicrotasks();
    EXPECT_EQ(screen->rebuilds, rebuilds + 1);
    EXPECT_EQ(countText(*screen), QStringLiteral("1 details of 1"));

    // A request that is still open when the screen is deleted must come to nothing in the drain.
    screen->requestRebuild();
    delete screen;
    drainMicrotasks();
}

TEST(Consumer, SelectNeedsEqualityOnTheSelectedPart) {
    // These are checked when the test is compiled, so a wrong select() shows up as a build error
    // and not as a failed run.
    static_assert(ConsumerCanSelect<int (*)(int)>);
    static_assert(!ConsumerCanSelect<Unordered (*)(int)>, "a select without == would be a watch");
}

TEST(ProviderScope, WidgetsFindTheContainerOfTheScopeAboveThem) {
    ProviderScope scope;
    auto* page = new QWidget;
    scope.setChild(page);
    // Two levels below the page, so the search has to climb several parents and not just look at
    // the next one.
    auto* nested = new QWidget(new QWidget(page));
    EXPECT_EQ(&ProviderScope::containerOf(nested), &scope.container());
    EXPECT_EQ(scope.child(), page);

    QWidget loose;
    // Outside a scope, findContainer() answers null for callers that can do without a container,
    // while containerOf() throws.
    EXPECT_EQ(ProviderScope::findContainer(&loose), nullptr);
    EXPECT_THROW(ProviderScope::containerOf(&loose), StateError);
}
