/*
 * Checks how a stream provider turns a Qt object's signals into AsyncValue states. The tests read
 * or listen through a ProviderContainer, call set() on an UnreadCounter and compare what comes
 * out. Emissions take effect inside set() and are checked at once; rebuilds and disposal are
 * checked after drainMicrotasks(). Counters are declared before the container so that they outlive
 * it, unless a test destroys one on purpose.
 */
#include "core/async/microtask.h"
#include "core/state/provider_container.h"
#include "support/boom.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>
#include <memory>

using namespace ravolin;

namespace {

using test::Boom;

// A service that announces its changes with Qt signals, as the app's services do.
class UnreadCounter : public QObject {
    Q_OBJECT

public:
    int count() const { return m_count; }
    // Emits even for an unchanged count, which lets a test send duplicates. The field is written
    // first because listeners of changed() get no argument and read count().
    void set(int count) {
        m_count = count;
        emit countChanged(count);
        emit changed();
    }
    // receivers() is protected in QObject, so the count is taken in here. A sum of 0 means neither
    // signal is connected.
    int connections() const { return receivers(SIGNAL(countChanged(int))) + receivers(SIGNAL(changed())); }

signals:
    void countChanged(int count);
    void changed();

private:
    int m_count = 0;
};

struct Seen {
    bool loading;
    std::optional<int> data;
    bool operator==(const Seen&) const = default;
};

// Loading and data are separate because a reload has both: {true, 1} is loading while 1 is still
// held.
Seen seen(const AsyncValue<int>& value) {
    return {value.isLoading(), value.hasValue() ? std::optional<int>(value.value()) : std::nullopt};
}

class CounterChoice : public Notifier<UnreadCounter*> {
public:
    explicit CounterChoice(UnreadCounter* first) : m_first(first) {}
    UnreadCounter* build() override { return m_first; }
    void choose(UnreadCounter* counter) { setState(counter); }

private:
    UnreadCounter* m_first;
};

} // namespace

TEST(StreamProvider, IsLoadingUntilTheFirstEmissionAndThenHoldsTheLatest) {
    UnreadCounter counter;
    const StreamProvider<int> unread{
        [&](Ref&) { return StreamSource<int>::fromSignal(&counter, &UnreadCounter::countChanged); }, "unread"};
    ProviderContainer container;
    std::vector<Seen> heard;
    // The final true delivers the current state at once, hence {true, nullopt} before any
    // emission.
    Subscription subscription = container.listen(
        unread, [&](const auto&, const AsyncValue<int>& next) { heard.push_back(seen(next)); }, true);

    counter.set(3);
    counter.set(3);
    counter.set(4);
    // The second 3 equals the held state and is not announced, so three sets give two data
    // entries.
    EXPECT_EQ(heard, (std::vector<Seen>{{true, std::nullopt}, {false, 3}, {false, 4}}));
    EXPECT_EQ(container.read(unread).value(), 4);
}

TEST(StreamProvider, StartsWithTheCurrentValueAndMapsAChangedSignalThroughAGetter) {
    UnreadCounter counter;
    counter.set(2);
    const StreamProvider<int> unread{[&](Ref&) {
                                         return StreamSource<int>::fromSignal(&counter, &UnreadCounter::changed,
                                                                              [&counter] { return counter.count(); })
                                             .startWith(counter.count());
                                     },
                                     "unread"};
    ProviderContainer container;
    EXPECT_EQ(seen(container.read(unread)), (Seen{false, 2}));
    counter.set(5);
    EXPECT_EQ(container.read(unread).value(), 5);

    ProviderContainer overridden{{unread.overrideWithValue(9)}};
    EXPECT_EQ(overridden.read(unread).value(), 9);
}

TEST(StreamProvider, ARebuildReconnectsAndDisposalDisconnects) {
    UnreadCounter first;
    UnreadCounter second;
    const NotifierProvider<CounterChoice> choice{[&] { return std::make_unique<CounterChoice>(&first); }, "choice"};
    const AutoDisposeStreamProvider<int> unread{[&](Ref& ref) {
                                                    // Watching choice ties the stream to it, so choosing
                                                    // another counter runs this builder again and
                                                    // reconnects.
                                                    UnreadCounter* counter = ref.watch(choice);
                                                    return StreamSource<int>::fromSignal(counter,
                                                                                         &UnreadCounter::countChanged);
                                                },
                                                "unread"};
    ProviderContainer container;
    std::vector<Seen> heard;
    Subscription subscription = container.listen(
        unread, [&](const auto&, const AsyncValue<int>& next) { heard.push_back(seen(next)); });
    first.set(1);
    EXPECT_EQ(first.connections(), 1);

    container.read(choice.notifier()).choose(&second);
    drainMicrotasks();
    EXPECT_EQ(first.connections(), 0);
    EXPECT_EQ(second.connections(), 1);
    first.set(50);
    second.set(7);
    // The 50 is absent because first was disconnected by then; {true, 1} is the rebuild, waiting
    // for second's 7.
    EXPECT_EQ(heard, (std::vector<Seen>{{false, 1}, {true, 1}, {false, 7}})) << "reloading keeps the last data";

    // This is the sole listener, so closing it lets the auto-dispose provider be dropped.
    subscription.close();
    drainMicrotasks();
    EXPECT_FALSE(container.exists(unread));
    EXPECT_EQ(second.connections(), 0);
}

TEST(StreamProvider, AFailedBuildIsAnErrorAndASourceThatGoesAwayStopsTheStream) {
    // The return type is spelled out because a body that just throws would be deduced as void.
    const StreamProvider<int> broken{[](Ref&) -> StreamSource<int> { throw Boom(QStringLiteral("no service")); },
                                     "broken"};
    auto counter = std::make_unique<UnreadCounter>();
    const StreamProvider<int> unread{[&](Ref&) {
                                         return StreamSource<int>::fromSignal(counter.get(), &UnreadCounter::countChanged);
                                     },
                                     "unread"};
    ProviderContainer container;
    EXPECT_EQ(errorTypeName(container.read(broken).error()), QStringLiteral("Boom"));
    EXPECT_FALSE(container.read(broken).isLoading());

    // Builds the provider and so connects it; otherwise the 1 would be emitted with nobody
    // listening.
    container.read(unread);
    counter->set(1);
    counter.reset();
    EXPECT_EQ(container.read(unread).value(), 1);
}

#include "stream_provider_test.moc"
