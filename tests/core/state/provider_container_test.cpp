/*
 * Exercises a container that builds, caches, rebuilds and disposes provider values, using small
 * graphs whose build functions count their runs or leave a trace. Control usually runs from a
 * notifier's setState, through the providers that watched it, to a listener that records what it
 * heard, and the expectations then compare values, build counts and traces. Rebuilds of listened
 * providers and disposal of auto-dispose ones are queued as microtasks, so drainMicrotasks()
 * stands for the end of a turn, and an expectation placed before or after it checks different
 * behaviour. Build functions capture locals by reference, so those locals are declared ahead of
 * the container that runs them.
 */
#include "core/async/microtask.h"
#include "core/state/provider_container.h"
#include "support/log_capture.h"

#include "support/boom.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace ravolin;

namespace {

using test::Boom;

// The integer source for most of the graphs. Both mutators go through setState, so setting an
// equal value takes the same path as a real change and it is left to the container to drop it.
class CounterNotifier : public Notifier<int> {
public:
    int build() override { return 0; }
    void increment() { setState(state() + 1); }
    void set(int value) { setState(value); }
};

using Heard = std::vector<std::pair<std::optional<int>, int>>;

// Records (previous, next) of every change it hears.
auto recordInto(Heard& heard) {
    // The returned listener holds a reference to heard, so heard has to outlive the subscription.
    // The tests get this by declaring the vector first, since locals are destroyed in reverse
    // order.
    return [&heard](const std::optional<int>& previous, const int& next) { heard.emplace_back(previous, next); };
}

QString text(int value) {
    return QString::number(value);
}

// A record without ==: selecting it would make every change count.
struct Unordered {
    int id = 0;
};

// Turns a call to select that does not satisfy its constraints into false instead of a compile
// error, which lets a static_assert check that a selector is rejected.
template <typename P, typename F>
concept RefCanSelect = requires(Ref& ref, const P& provider, F selector) { ref.select(provider, selector); };

} // namespace

// Follows one chain, counter -> middle -> leaf, through three phases: unlistened, listened and
// unlistened again. The build counters tell a lazy rebuild from an eager one, which the values
// alone could not.
TEST(ProviderGraph, AChainRebuildsOnReadWhenUnlistenedAndOnTheNextTurnWhenListened) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    int middleBuilds = 0;
    int leafBuilds = 0;
    Provider<int> middle{[&](Ref& ref) {
                             ++middleBuilds;
                             return ref.watch(counter) * 10;
                         },
                         "middle"};
    Provider<int> leaf{[&](Ref& ref) {
                           ++leafBuilds;
                           return ref.watch(middle) + 1;
                       },
                       "leaf"};
    ProviderContainer container;

    // The first read builds the whole chain: counter 0 gives middle 0 * 10 = 0 and leaf 0 + 1 = 1.
    EXPECT_EQ(container.read(leaf), 1);
    container.read(counter.notifier()).increment();
    // Draining before the count is checked matters: it gives a queued rebuild the chance to run,
    // so a count still at 1 shows that none was queued.
    drainMicrotasks();
    EXPECT_EQ(leafBuilds, 1) << "nothing listens: nothing is rebuilt before the next read";
    EXPECT_EQ(container.read(leaf), 11);
    EXPECT_EQ(middleBuilds, 2);
    EXPECT_EQ(leafBuilds, 2);

    // Listening does not rebuild leaf, which is already current at 11. The next increment makes
    // the counter 2, so middle becomes 20 and leaf 21, heard as the pair 11 -> 21.
    Heard heard;
    std::vector<int> reread;
    Subscription subscription = container.listen(leaf, [&](const std::optional<int>& previous, const int& next) {
        heard.emplace_back(previous, next);
        // A listener hears after the build has ended, so it may read the provider.
        reread.push_back(container.read(leaf));
    });
    container.read(counter.notifier()).increment();
    EXPECT_TRUE(heard.empty()) << "dependents are brought up to date on the next turn";
    drainMicrotasks();
    EXPECT_EQ(heard, (Heard{{11, 21}}));
    EXPECT_EQ(reread, std::vector<int>{21});
    EXPECT_EQ(leafBuilds, 3);

    // With the last listener gone the chain is lazy again: the counter goes to 3, yet after the
    // drain neither the list heard nor the count of leaf builds has grown.
    subscription.close();
    container.read(counter.notifier()).increment();
    drainMicrotasks();
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(leafBuilds, 3);
}

// Two providers derive from one source and a third reads both. If bottom ran after just one of
// them was updated, it would record a mixed pair such as 1/10 or build twice, so the recorded
// inputs check both order and count.
TEST(ProviderGraph, ADiamondRebuildsItsBottomOnceFromConsistentInputsAndCoalescesChangesOfOneTurn) {
    NotifierProvider<CounterNotifier> source{"source"};
    Provider<int> plusOne{[&](Ref& ref) { return ref.watch(source) + 1; }, "plusOne"};
    Provider<int> doubled{[&](Ref& ref) { return ref.watch(source) * 2; }, "doubled"};
    QStringList bottomInputs;
    Provider<int> bottom{[&](Ref& ref) {
                             // Watched in the order that would expose a stale input first.
                             const int right = ref.watch(doubled);
                             const int left = ref.watch(plusOne);
                             // Records the inputs rather than the sum, because two wrong inputs
                             // could still add up to a plausible total.
                             bottomInputs << text(left) + QStringLiteral("/") + text(right);
                             return left + right;
                         },
                         "bottom"};
    ProviderContainer container;
    Heard heard;
    Subscription subscription = container.listen(bottom, recordInto(heard));
    auto& notifier = container.read(source.notifier());

    // Source 5 gives plusOne 6 and doubled 10, so bottom records 6/10 and goes from 1 to 16 in a
    // single build.
    notifier.set(5);
    drainMicrotasks();
    EXPECT_EQ(bottomInputs, (QStringList{QStringLiteral("1/0"), QStringLiteral("6/10")}));
    EXPECT_EQ(heard, (Heard{{1, 16}}));

    // Three changes in one turn lead to one rebuild from the last state: 8 gives 9/16 and the sum
    // 25. The intermediate sums for 6 and 7 are not heard.
    notifier.set(6);
    notifier.set(7);
    notifier.set(8);
    drainMicrotasks();
    EXPECT_EQ(bottomInputs.size(), 3);
    EXPECT_EQ(bottomInputs.last(), QStringLiteral("9/16"));
    EXPECT_EQ(heard, (Heard{{1, 16}, {16, 25}}));
}

// Checks two places where a change can stop: at the notifier when the new state equals the old,
// and at a derived provider that rebuilds to an equal value. The separate counters for isEven and
// label show at which level it stopped.
TEST(ProviderGraph, EqualValuesStopThePropagation) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    int parityBuilds = 0;
    int labelBuilds = 0;
    Provider<bool> isEven{[&](Ref& ref) {
                              ++parityBuilds;
                              return ref.watch(counter) % 2 == 0;
                          },
                          "isEven"};
    Provider<QString> label{[&](Ref& ref) {
                                ++labelBuilds;
                                return ref.watch(isEven) ? QStringLiteral("even") : QStringLiteral("odd");
                            },
                            "label"};
    ProviderContainer container;
    Heard counterHeard;
    Subscription counterSubscription = container.listen(counter, recordInto(counterHeard));
    // The listener does nothing, but its presence makes label and isEven rebuild on the drain.
    // Without it the counts would stay at 1 until a read and would prove nothing.
    Subscription labelSubscription = container.listen(label, [](const auto&, const auto&) {});
    auto& notifier = container.read(counter.notifier());

    notifier.set(0);
    drainMicrotasks();
    EXPECT_TRUE(counterHeard.empty()) << "an equal state does not notify";
    EXPECT_EQ(parityBuilds, 1);

    // 0 -> 2 is a real change, so the counter's listener hears it and isEven runs again. Its
    // result is true both times, which leaves label at one build.
    notifier.set(2);
    drainMicrotasks();
    EXPECT_EQ(counterHeard, (Heard{{0, 2}}));
    EXPECT_EQ(parityBuilds, 2);
    EXPECT_EQ(labelBuilds, 1) << "isEven rebuilt to the same value: label stays";

    // 3 flips isEven to false, so now label does rebuild, to "odd".
    notifier.set(3);
    drainMicrotasks();
    EXPECT_EQ(labelBuilds, 2);
    EXPECT_EQ(container.read(label), QStringLiteral("odd"));
}

// A provider that selects the name from a profile must ignore a change of age. The whole profile
// differs in both steps, so a plain watch would have rebuilt for the age as well.
TEST(ProviderGraph, SelectRebuildsOnlyWhenTheSelectedPartChanges) {
    struct Profile {
        QString name;
        int age = 0;
        // Compares name and age member by member, so profiles that differ in just one of them are
        // unequal and the update reaches the stage where the selector decides.
        bool operator==(const Profile&) const = default;
    };
    class ProfileNotifier : public Notifier<Profile> {
    public:
        Profile build() override { return {QStringLiteral("Ann"), 30}; }
        // Both setters build a whole new Profile and carry over the other field, so each call
        // changes exactly one part of the state.
        void setName(QString name) { setState({std::move(name), state().age}); }
        void setAge(int age) { setState({state().name, age}); }
    };
    NotifierProvider<ProfileNotifier> profile{"profile"};
    int builds = 0;
    Provider<QString> greeting{[&](Ref& ref) {
                                   ++builds;
                                   return QStringLiteral("Hi ") +
                                          ref.select(profile, [](const Profile& p) { return p.name; });
                               },
                               "greeting"};
    ProviderContainer container;
    Subscription subscription = container.listen(greeting, [](const auto&, const auto&) {});
    auto& notifier = container.read(profile.notifier());

    // The age goes from 30 to 31 while the selected name stays "Ann", so greeting keeps its single
    // build.
    notifier.setAge(31);
    drainMicrotasks();
    EXPECT_EQ(builds, 1);
    notifier.setName(QStringLiteral("Bo"));
    drainMicrotasks();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(container.read(greeting), QStringLiteral("Hi Bo"));
}

// A listened provider whose only source is a notifier, after the changes of one turn. A
// sibling listened before it brings the source up to date first, as in any fan-out.
TEST(ProviderGraph, AListenedProviderOfOneSourceRebuildsOnlyForWhatItUsesOfTheChangesOfATurn) {
    // Says how the derived provider uses the source: Watch takes the whole integer, SelectParity
    // takes value % 2.
    enum class Use { Watch, SelectParity };
    struct Case {
        const char* name;
        Use use;
        std::vector<int> states;
        // Reads the provider between the changes and the next turn.
        bool readBeforeTheTurn;
        // The first rebuild sets the source to this before it reads it.
        std::optional<int> setInBuild;
        int rebuilds;
        Heard heard;
    };
    // rebuilds leaves out the first build. In "back to the old state" the counter passes 4 and
    // ends at 0: that costs one rebuild, but 0 equals the old value, so nothing is heard. In the
    // selecting cases 2 keeps the parity at 0 and causes no rebuild, while {2, 3} ends at parity 1
    // and causes one.
    const std::vector<Case> cases{
        {"one change", Use::Watch, {1}, false, std::nullopt, 1, {{0, 1}}},
        {"changes coalesce", Use::Watch, {1, 2, 3}, false, std::nullopt, 1, {{0, 3}}},
        {"back to the old state", Use::Watch, {4, 0}, false, std::nullopt, 1, {}},
        {"already rebuilt by a read", Use::Watch, {1}, true, std::nullopt, 1, {{0, 1}}},
        {"changed again by its own build", Use::Watch, {1}, false, 5, 1, {{0, 5}}},
        {"selected part unchanged", Use::SelectParity, {2}, false, std::nullopt, 0, {}},
        {"selected part changed", Use::SelectParity, {2, 3}, false, std::nullopt, 1, {{0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotifierProvider<CounterNotifier> counter{"counter"};
        int builds = 0;
        // Left empty while listen makes the first build and filled from the case afterwards, so
        // the write inside the build happens during a rebuild.
        std::optional<int> setInBuild;
        Provider<int> derived{[&](Ref& ref) {
                                  ++builds;
                                  if (setInBuild) {
                                      // exchange empties the optional as it takes the value, so a
                                      // second rebuild would not set the source again. The write
                                      // comes before the watch below, so the build reads 5 and has
                                      // not used the older 1.
                                      ref.read(counter.notifier()).set(*std::exchange(setInBuild, std::nullopt));
                                  }
                                  return c.use == Use::Watch ? ref.watch(counter)
                                                             : ref.select(counter, [](int value) { return value % 2; });
                              },
                              "derived"};
        Provider<int> sibling{[&](Ref& ref) { return ref.watch(counter); }, "sibling"};
        ProviderContainer container;
        // Has to be subscribed before derived: the order puts another dependent of the same source
        // ahead of it when the turn is processed.
        Subscription siblingSubscription = container.listen(sibling, [](const auto&, const auto&) {});
        Heard heard;
        Subscription subscription = container.listen(derived, recordInto(heard));
        auto& notifier = container.read(counter.notifier());
        setInBuild = c.setInBuild;

        for (int state : c.states) {
            notifier.set(state);
        }
        // Pulls the rebuild forward to the read. The drain that follows must then still deliver 0
        // -> 1 to the listener without building a second time.
        if (c.readBeforeTheTurn) {
            container.read(derived);
        }
        drainMicrotasks();
        // Takes off the build that listen made, leaving the rebuilds caused by the changes.
        EXPECT_EQ(builds - 1, c.rebuilds);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(container.read(derived), c.use == Use::Watch ? notifier.state() : notifier.state() % 2);
        EXPECT_EQ(builds - 1, c.rebuilds) << "the read after the turn finds it up to date";
    }
}

// The first listener changes the counter while the other two have not yet heard the current
// change. If the nested set were delivered on the spot, second and third would hear 1 -> 2 before
// 0 -> 1; the equal lists show that changes are delivered one after another.
TEST(ProviderGraph, ChangesMadeByAListenerReachEveryListenerAfterTheChangeItHeard) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    ProviderContainer container;
    auto& notifier = container.read(counter.notifier());
    Heard first;
    Heard second;
    Heard third;
    Subscription chaining = container.listen(counter, [&](const std::optional<int>& previous, const int& next) {
        first.emplace_back(previous, next);
        // Ends the chain: hearing 1 sets 2, hearing 2 sets 3, and hearing 3 sets nothing.
        if (next < 3) {
            notifier.set(next + 1);
        }
    });
    Subscription plain = container.listen(counter, recordInto(second));
    Subscription late = container.listen(counter, recordInto(third));

    // No drain is needed here, since a notifier's direct listeners are called during set. All
    // three changes have been delivered when this call returns.
    notifier.set(1);
    const Heard inOrder{{0, 1}, {1, 2}, {2, 3}};
    EXPECT_EQ(first, inOrder);
    EXPECT_EQ(second, inOrder) << "each listener hears 0 -> 1 before the changes made while it was delivered";
    EXPECT_EQ(third, inOrder);
    EXPECT_EQ(container.read(counter), 3);
}

// A counter with one listener, which hears each change without a copy kept for others.
class SoleListener : public ::testing::Test {
protected:
    NotifierProvider<CounterNotifier> m_counter{"counter"};
    ProviderContainer m_container;
    // Reading the notifier needs m_counter and m_container to be constructed already, and members
    // are initialized in declaration order, so the three must stay in this order.
    CounterNotifier& m_notifier = m_container.read(m_counter.notifier());
    Heard m_heard;
    // Declared last so that it is destroyed first, while the container and the list its listener
    // writes to still exist.
    Subscription m_subscription;
};

// One listener both changes the counter and adds a second listener during delivery. It must not be
// re-entered, and the added one must miss the change that was under way when it joined.
TEST_F(SoleListener, HearsTheChangesItMakesInOrderAndOneItAddsHearsOnlyLaterOnes) {
    Heard added;
    Subscription addedSubscription;
    // Set for the length of a call. A nested call would find it true and fail the expectation, so
    // the order in m_heard is not the only evidence against re-entry.
    bool hearing = false;
    m_subscription = m_container.listen(m_counter, [&](const std::optional<int>& previous, const int& next) {
        EXPECT_FALSE(hearing) << "a change it makes waits until it has returned";
        hearing = true;
        m_heard.emplace_back(previous, next);
        // Checks that state and notification match: while 0 -> 1 is being heard the container
        // still reads 1, because the set to 2 further down has not been made yet.
        EXPECT_EQ(m_container.read(m_counter), next) << "it hears a change before the one it makes next";
        // Subscribes once, during the first change. Assigning in each round would replace the
        // subscription and lose the continuity that the list checks.
        if (next == 1) {
            addedSubscription = m_container.listen(m_counter, recordInto(added));
        }
        if (next < 3) {
            m_notifier.set(next + 1);
        }
        hearing = false;
    });

    m_notifier.set(1);
    EXPECT_EQ(m_heard, (Heard{{0, 1}, {1, 2}, {2, 3}}));
    EXPECT_EQ(added, (Heard{{1, 2}, {2, 3}})) << "added while 0 -> 1 was delivered";
}

// The listener closes its own subscription while it is running and then makes another change. The
// function must remain callable until it returns, and neither that change nor one made later may
// reach it.
TEST_F(SoleListener, ThatClosesItselfWhileHearingHearsNoMore) {
    m_subscription = m_container.listen(m_counter, [&](const std::optional<int>& previous, const int& next) {
        m_heard.emplace_back(previous, next);
        m_subscription.close();
        // Runs after the close, so the counter goes from 1 to 2 unheard. The later set(5) moves it
        // from 2 to 5, which is why the new listener's first pair is 5 -> 6.
        m_notifier.set(next + 1);
    });

    m_notifier.set(1);
    m_notifier.set(5);
    EXPECT_EQ(m_heard, (Heard{{0, 1}})) << "neither the change it made nor a later one";
    Heard later;
    Subscription next = m_container.listen(m_counter, recordInto(later));
    m_notifier.increment();
    EXPECT_EQ(later, (Heard{{5, 6}})) << "a listener added after it left is the sole one";
}

// Contrasts the two uses of a type without ==. A select on it is rejected at compile time, whereas
// a provider may hold such a value and then treats each rebuild as a change.
TEST(ProviderGraph, SelectNeedsEqualityWhileAPlainValueWithoutItCountsEveryChange) {
    using Counter = NotifierProvider<CounterNotifier>;
    // The accepted case shows that the concept can be true for this provider, so the refusal in
    // the next assertion comes from the result type.
    static_assert(RefCanSelect<Counter, int (*)(const int&)>);
    static_assert(!RefCanSelect<Counter, Unordered (*)(const int&)>, "a select without == would be a watch");

    NotifierProvider<CounterNotifier> counter{"counter"};
    Provider<Unordered> record{[&](Ref& ref) { return Unordered{ref.watch(counter) / 10}; }, "record"};
    ProviderContainer container;
    int heard = 0;
    Subscription subscription = container.listen(record, [&](const auto&, const Unordered&) { ++heard; });
    // 1 / 10 is 0, so the rebuilt record has the same id as before. The listener is called all the
    // same, as there is no way to tell the two records apart or equal.
    container.read(counter.notifier()).set(1);
    drainMicrotasks();
    EXPECT_EQ(heard, 1) << "the same id, but without == it counts as changed";
}

// total reads a list of ids and then one family member for each, so its set of dependencies grows,
// shrinks, is reordered and ends empty. After each round the sum must be right, and the members
// alive must be exactly those in the list.
TEST(ProviderGraph, ManyLinksStayRightThroughRebuildsThatChangeWhatTheyRead) {
    class Selection : public Notifier<std::vector<int>> {
    public:
        std::vector<int> build() override { return {}; }
        void set(std::vector<int> ids) { setState(std::move(ids)); }
    };
    NotifierProvider<Selection> chosen{"chosen"};
    NotifierProvider<CounterNotifier> counter{"counter"};
    // Auto-dispose makes the links visible from outside: a member that total stopped watching
    // disappears, so exists tells whether a stale link is still holding it.
    AutoDisposeFamily<Provider<int>, int> item{[&](Ref& ref, const int& id) { return id * 100 + ref.watch(counter); },
                                               "item"};
    Provider<int> total{[&](Ref& ref) {
                            int sum = 0;
                            for (int id : ref.watch(chosen)) {
                                sum += ref.watch(item(id));
                            }
                            return sum;
                        },
                        "total"};
    ProviderContainer container;
    Subscription subscription = container.listen(total, [](const auto&, const auto&) {});
    auto& selection = container.read(chosen.notifier());
    // The rounds go from 3 ids to 15, then to 6 in a different order with two new ones, then to 2
    // and to none. The order matters, because each round is checked against the links left by the
    // one before.
    const std::vector<std::vector<int>> rounds{
        {1, 2, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {15, 3, 9, 1, 20, 21}, {2, 4}, {}};
    for (const std::vector<int>& ids : rounds) {
        // The list and the counter change in the same turn, so kept members have to be refreshed
        // while total is also changing what it reads.
        selection.set(ids);
        container.read(counter.notifier()).increment();
        drainMicrotasks();
        // The counter goes up by one per round, so step is 1 in the first: 101 + 201 + 301 = 603.
        // In the fourth, {2, 4} with step 4 gives 204 + 404 = 608.
        const int step = container.read(counter);
        int expected = 0;
        for (int id : ids) {
            expected += id * 100 + step;
        }
        EXPECT_EQ(container.read(total), expected) << ids.size() << " items";
        const std::set<int> wanted(ids.begin(), ids.end());
        // 21 is the largest id in the rounds, so the loop covers the members that were dropped as
        // well as those never asked for. exists does not create a member, which keeps the check
        // from disturbing what it measures.
        for (int id = 1; id <= 21; ++id) {
            EXPECT_EQ(container.exists(item(id)), wanted.count(id) == 1) << "item " << id;
        }
    }
}

// The mode decides which members reader reads and in what order, so successive builds have
// different dependency lists. For each mode the test changes both sources and counts rebuilds,
// which shows a link that is missing as well as one that should be gone.
TEST(ProviderGraph, ARebuildHearsExactlyWhatItReadWhateverTheOrderOrArgumentOfItsReads) {
    NotifierProvider<CounterNotifier> mode{"mode"};
    NotifierProvider<CounterNotifier> even{"even"};
    NotifierProvider<CounterNotifier> odd{"odd"};
    // Members with an even id follow even and the others follow odd. Member 2 at even 3 is 203 and
    // member 1 at odd 2 is 102, so the total shows which source was read and how fresh it was.
    Family<Provider<int>, int> member{[&](Ref& ref, const int& id) { return id * 100 + ref.watch(id % 2 == 0 ? even : odd); },
                                      "member"};
    int builds = 0;
    Provider<int> reader{[&](Ref& ref) {
                             ++builds;
                             switch (ref.watch(mode)) {
                             case 0:
                                 return ref.watch(member(1)) + ref.watch(member(2));
                             case 1:
                                 // The same sources, read the other way round.
                                 return ref.watch(member(2)) + ref.watch(member(1));
                             case 2:
                                 // Another member where the build before read member 2.
                                 return ref.watch(member(3));
                             default:
                                 // Member 2 again, after a build that did not read it.
                                 return ref.watch(member(2)) + ref.select(odd, [](int value) { return value > 100; });
                             }
                         },
                         "reader"};
    ProviderContainer container;
    // Starts at a value that no mode produces, so a listener that was not called cannot pass for
    // one that was.
    int heard = -1;
    Subscription subscription = container.listen(reader, [&](const auto&, const int& next) { heard = next; });
    auto& modes = container.read(mode.notifier());
    auto& evens = container.read(even.notifier());
    auto& odds = container.read(odd.notifier());
    // Whether a change of source rebuilds the reader, and the value it then has.
    const auto rebuiltBy = [&](CounterNotifier& source) {
        const int before = builds;
        source.increment();
        drainMicrotasks();
        return builds - before;
    };
    // Compares what a read returns with what the listener last heard, so a value that is current
    // but was not announced is caught as well.
    const auto expect = [&](int value) {
        EXPECT_EQ(container.read(reader), value);
        EXPECT_EQ(heard, value);
    };

    // The mode is 0 already, so this changes nothing and the first build's links are the ones
    // being tested.
    modes.set(0);
    drainMicrotasks();
    EXPECT_EQ(rebuiltBy(evens), 1);
    EXPECT_EQ(rebuiltBy(odds), 1);
    expect(100 + 1 + 200 + 1);

    modes.set(1);
    drainMicrotasks();
    EXPECT_EQ(rebuiltBy(evens), 1);
    EXPECT_EQ(rebuiltBy(odds), 1);
    expect(200 + 2 + 100 + 2);

    // Switching to mode 2 replaces both members with member 3, which follows odd: odd is 2 here,
    // hence 302. The next change of even, to 3, must leave reader alone.
    modes.set(2);
    drainMicrotasks();
    expect(300 + 2);
    EXPECT_EQ(rebuiltBy(evens), 0) << "member 2 is no longer read";
    EXPECT_EQ(rebuiltBy(odds), 1);
    expect(300 + 3);

    // Member 2 was not read in mode 2 while even moved from 2 to 3. It has to be brought up to
    // date when it is read again, giving 203 and not the earlier 202.
    modes.set(3);
    drainMicrotasks();
    expect(200 + 3);
    EXPECT_EQ(rebuiltBy(evens), 1) << "member 2 is read again";
    expect(200 + 4);
    // odd goes from 3 to 4 and both fail value > 100, so the selected part stays false. Only 500
    // turns it to true, which adds 1 to the sum.
    EXPECT_EQ(rebuiltBy(odds), 0) << "the selected part of odd stays the same";
    odds.set(500);
    drainMicrotasks();
    expect(200 + 4 + 1);
}

// Forty rows depend on one counter, and 34 of them leave in a mixed order. The six with an index
// divisible by 7 (0, 7, 14, 21, 28 and 35) must still hear the counter, and those that left must
// neither hear it nor stay alive.
TEST(ProviderGraph, ASourceKeepsReachingItsDependentsWhileMostOfThemLetGo) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    AutoDisposeFamily<Provider<int>, int> row{[&](Ref& ref, const int& index) { return index + ref.watch(counter); },
                                              "row"};
    ProviderContainer container;
    constexpr int kRows = 40;
    std::vector<Subscription> subscriptions;
    // Sized in advance and filled with -1, so a row that hears nothing keeps a value no delivery
    // could give it.
    std::vector<int> heard(kRows, -1);
    for (int index = 0; index < kRows; ++index) {
        subscriptions.push_back(
            container.listen(row(index), [&heard, index](const auto&, const int& next) { heard[index] = next; }));
    }
    // Every row but each seventh lets go, out of creation order.
    for (int index = kRows - 1; index >= 0; index -= 2) {
        if (index % 7 != 0) {
            subscriptions[index].close();
        }
    }
    for (int index = 0; index < kRows; index += 2) {
        if (index % 7 != 0) {
            subscriptions[index].close();
        }
    }
    // Lets the released rows be disposed before the counter changes, so the change is tested on
    // the reduced set of dependents.
    drainMicrotasks();
    container.read(counter.notifier()).set(1000);
    drainMicrotasks();
    for (int index = 0; index < kRows; ++index) {
        EXPECT_EQ(heard[index], index % 7 == 0 ? index + 1000 : -1) << "row " << index;
        EXPECT_EQ(container.exists(row(index)), index % 7 == 0) << "row " << index;
    }
}

// Mixes listened and unlistened providers over a shared intermediate, doubled. The build counts
// check that a change pulled by one reader is neither missed nor built again by another.
TEST(ProviderGraph, AReadSeesEveryChangeWhetherAListenerPulledItAlreadyOrNobodyListened) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    NotifierProvider<CounterNotifier> other{"other"};
    int doubledBuilds = 0;
    int tensBuilds = 0;
    Provider<int> doubled{[&](Ref& ref) {
                              ++doubledBuilds;
                              return ref.watch(counter) * 2;
                          },
                          "doubled"};
    Provider<int> pulled{[&](Ref& ref) { return ref.watch(doubled) + ref.watch(other); }, "pulled"};
    // Behind the chain counter -> doubled: rebuilt only when the tens of doubled change.
    Provider<int> tens{[&](Ref& ref) {
                           ++tensBuilds;
                           // Integer division keeps this at 0 until doubled reaches 10, so a
                           // rebuild of doubled does not have to mean a rebuild of tens.
                           return ref.select(doubled, [](int value) { return value / 10; });
                       },
                       "tens"};
    int shownBuilds = 0;
    Provider<int> shown{[&](Ref& ref) {
                            ++shownBuilds;
                            return ref.watch(doubled) + 1000;
                        },
                        "shown"};
    ProviderContainer container;
    Heard heard;
    // Listening to shown also makes doubled follow the counter on each turn, while pulled and tens
    // have no listener and are checked when read.
    Subscription subscription = container.listen(shown, recordInto(heard));
    auto& counts = container.read(counter.notifier());
    auto& others = container.read(other.notifier());
    EXPECT_EQ(container.read(pulled), 0);
    EXPECT_EQ(container.read(tens), 0);

    // The counter at 1 makes doubled 2 and shown 1002. pulled then has to notice two changes at
    // once: doubled, already rebuilt for the listener, and other at 5, which gives 2 + 5 = 7.
    counts.set(1);
    drainMicrotasks();
    EXPECT_EQ(heard, (Heard{{1000, 1002}}));
    others.set(5);
    EXPECT_EQ(container.read(pulled), 7) << "a change that only the listener of shown pulled, and one nobody heard";
    EXPECT_EQ(doubledBuilds, 2) << "doubled was rebuilt once, for the listener";
    EXPECT_EQ(container.read(tens), 0);
    EXPECT_EQ(tensBuilds, 1) << "the selected part stayed the same";
    EXPECT_EQ(container.read(shown), 1002);
    EXPECT_EQ(shownBuilds, 2) << "nothing below the listened provider changed";

    // The state ends at 6, so doubled is 12 and tens becomes 1. This read takes place before the
    // drain and rebuilds doubled early; pulled then reuses the same 12 and returns 17.
    counts.set(3);
    counts.set(6);
    EXPECT_EQ(container.read(tens), 1);
    EXPECT_EQ(tensBuilds, 2);
    EXPECT_EQ(container.read(pulled), 17);
    EXPECT_EQ(doubledBuilds, 3) << "one rebuild for both changes, shared by every reader";
    drainMicrotasks();
    EXPECT_EQ(heard, (Heard{{1000, 1002}, {1002, 1012}})) << "the listener hears the value a read pulled before";

    Heard pulledHeard;
    // pulled becomes listened at 17, so from here on it is told of changes. With other at 6 it
    // goes to 18, and with the counter at 7 to 14 + 6 = 20.
    Subscription late = container.listen(pulled, recordInto(pulledHeard));
    others.set(6);
    drainMicrotasks();
    counts.set(7);
    EXPECT_EQ(container.read(shown), 1014) << "a listened provider read before the next turn is rebuilt at once";
    drainMicrotasks();
    EXPECT_EQ(pulledHeard, (Heard{{17, 18}, {18, 20}})) << "listened after changes it did not hear, it hears the next";
    EXPECT_EQ(heard.back(), (std::pair<std::optional<int>, int>{1012, 1014}));
}

// While doubled has a listener, an unlistened reader can rely on it being kept current. Once the
// listener goes, the same read has to check the sources below doubled itself; the two halves of
// the test cover the state before and after that switch.
TEST(ProviderGraph, AReadAfterTheLastListenerLeftSeesTheChangesThatNoLongerReachAListener) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    NotifierProvider<CounterNotifier> other{"other"};
    Provider<int> doubled{[&](Ref& ref) { return ref.watch(counter) * 2; }, "doubled"};
    Provider<int> reader{[&](Ref& ref) { return ref.watch(doubled) + ref.watch(other); }, "reader"};
    ProviderContainer container;
    // Held in an optional so that reset() can destroy the subscription in mid-test; its
    // destruction ends the listening.
    std::optional<Subscription> subscription = container.listen(doubled, [](const auto&, const auto&) {});
    auto& counts = container.read(counter.notifier());
    auto& others = container.read(other.notifier());
    EXPECT_EQ(container.read(reader), 0);

    counts.set(1);
    drainMicrotasks();
    EXPECT_EQ(container.read(other), 0);
    // other is the one change since the last turn: doubled is still 2 from the drained change, and
    // 2 + 10 = 12.
    others.set(10);
    EXPECT_EQ(container.read(reader), 12) << "doubled, listened and reached by no change since, is read as it is";

    subscription.reset();
    // There is no drain before the read, so the new counter value 2 must be found by the read
    // itself: 4 + 10 = 14.
    counts.set(2);
    EXPECT_EQ(container.read(reader), 14) << "no listener is left to hear of the change: the read looks below doubled";
    others.set(20);
    counts.set(3);
    EXPECT_EQ(container.read(reader), 26);
}

// middle has no listener of its own but lies between the counter and a listened provider. A read
// of shown that finds nothing to do must not leave it deaf to the next change further down.
TEST(ProviderGraph, AListenedProviderReadAsItIsSeesTheNextChangeBelowAnUnlistenedMiddle) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    NotifierProvider<CounterNotifier> other{"other"};
    Provider<int> middle{[&](Ref& ref) { return ref.watch(counter) * 2; }, "middle"};
    Provider<int> shown{[&](Ref& ref) { return ref.watch(middle) + 1; }, "shown"};
    ProviderContainer container;
    Heard heard;
    Subscription subscription = container.listen(shown, recordInto(heard));
    auto& counts = container.read(counter.notifier());
    auto& others = container.read(other.notifier());

    // other is not part of this graph; changing it and then reading shown exercises the path where
    // the value is returned without a rebuild.
    others.set(1);
    EXPECT_EQ(container.read(shown), 1) << "nothing below shown changed: it is read as it is";
    // Read before the drain: 5 * 2 + 1 = 11. The drain must afterwards deliver one change, 1 ->
    // 11, although the read did the rebuild.
    counts.set(5);
    EXPECT_EQ(container.read(shown), 11) << "the change reached shown through middle, which nobody listens to";
    drainMicrotasks();
    EXPECT_EQ(heard, (Heard{{1, 11}}));
}

// reader watches middle just while mode is 0. It drops that dependency, the source moves on
// unseen, and when the dependency returns its old cached value must not be used.
TEST(ProviderGraph, AnUnlistenedReadOfADependencyDroppedAndReadAgainSeesItsNewestValue) {
    NotifierProvider<CounterNotifier> mode{"mode"};
    NotifierProvider<CounterNotifier> source{"source"};
    Provider<int> middle{[&](Ref& ref) { return ref.watch(source) * 10; }, "middle"};
    int builds = 0;
    Provider<int> reader{[&](Ref& ref) {
                             ++builds;
                             // mode is watched before the condition is decided, so it is a
                             // dependency in both branches and can bring the reader back.
                             return ref.watch(mode) == 0 ? ref.watch(middle) : -1;
                         },
                         "reader"};
    ProviderContainer container;
    auto& modes = container.read(mode.notifier());
    auto& sources = container.read(source.notifier());
    EXPECT_EQ(container.read(reader), 0);

    modes.set(1);
    EXPECT_EQ(container.read(reader), -1);
    // In mode 1 the reader depends on mode alone, so this change leaves it at -1 with two builds.
    sources.set(2);
    EXPECT_EQ(container.read(reader), -1);
    EXPECT_EQ(builds, 2) << "a change of a dropped dependency rebuilds nothing";

    // Back in mode 0 middle is read again and gives 2 * 10 = 20, not the 0 it had when it was
    // dropped. The following change to 3 gives 30, which shows the link is live again; these are
    // builds three and four.
    modes.set(0);
    EXPECT_EQ(container.read(reader), 20);
    sources.set(3);
    EXPECT_EQ(container.read(reader), 30);
    EXPECT_EQ(builds, 4);
}

TEST(ProviderGraph, ListenersGetPreviousAndNextAndFireImmediatelyWithNoPrevious) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    ProviderContainer container;
    Heard heard;
    // The last argument asks for a call with the current value straight away. There is no earlier
    // value at that point, which is why previous is an optional and is empty here.
    Subscription subscription = container.listen(counter, recordInto(heard), true);
    EXPECT_EQ(heard, (Heard{{std::nullopt, 0}}));

    container.read(counter.notifier()).increment();
    container.read(counter.notifier()).increment();
    EXPECT_EQ(heard, (Heard{{std::nullopt, 0}, {0, 1}, {1, 2}})) << "a notifier's own listeners hear at once";
    EXPECT_TRUE(subscription.isActive());
    subscription.close();
    EXPECT_FALSE(subscription.isActive());
}

// Invalidating a notifier through something it watches runs build again on the same object.
// Callers may therefore keep the reference, but the state they added is replaced by what build
// returns.
TEST(ProviderGraph, ANotifierKeepsItsObjectAcrossRebuildsAndRebuildsItsStateFromWhatItWatches) {
    NotifierProvider<CounterNotifier> step{"step"};
    class TotalNotifier : public Notifier<int> {
    public:
        explicit TotalNotifier(NotifierProvider<CounterNotifier>& step) : m_step(step) {}
        int build() override { return ref().watch(m_step) * 100; }
        void add(int amount) { setState(state() + amount); }

    private:
        NotifierProvider<CounterNotifier>& m_step;
    };
    // The notifier's constructor needs an argument, so a factory creates it. The factory captures
    // step by reference and the notifier keeps that reference, so step has to outlive the
    // container.
    NotifierProvider<TotalNotifier> total{[&] { return std::make_unique<TotalNotifier>(step); }, "total"};
    ProviderContainer container;
    Heard heard;
    Subscription subscription = container.listen(total, recordInto(heard));

    TotalNotifier& notifier = container.read(total.notifier());
    // The state goes 0 -> 5 at once. Setting step to 2 then rebuilds it to 200, not 205, because
    // the added 5 is not part of build.
    notifier.add(5);
    container.read(step.notifier()).set(2);
    drainMicrotasks();
    EXPECT_EQ(&container.read(total.notifier()), &notifier);
    EXPECT_EQ(heard, (Heard{{0, 5}, {5, 200}}));
}

// A failed build is cached like a value: readers get the stored exception, with its type kept, and
// the function does not run again until the provider is invalidated.
TEST(ProviderGraph, AFailedBuildRethrowsItsOwnTypeToEveryReaderUntilInvalidated) {
    bool failing = true;
    int builds = 0;
    Provider<int> flaky{[&](Ref&) {
                            ++builds;
                            if (failing) {
                                throw Boom(QStringLiteral("down"));
                            }
                            return 7;
                        },
                        "flaky"};
    Provider<int> dependent{[&](Ref& ref) { return ref.watch(flaky) + 1; }, "dependent"};
    ProviderContainer container;
    std::vector<QString> errors;
    // The first build of dependent fails inside this call. That failure is not passed to the error
    // callback, as the single entry in errors at the end shows.
    Subscription subscription = container.listen(
        dependent, [](const auto&, const auto&) {}, false,
        [&](const std::exception_ptr& error) { errors.push_back(errorTypeName(error)); });

    EXPECT_THROW(container.read(flaky), Boom);
    EXPECT_THROW(container.read(flaky), Boom);
    EXPECT_THROW(container.read(dependent), Boom);
    // One build served listen and the three reads, including the ones that reached flaky through
    // dependent.
    EXPECT_EQ(builds, 1);

    failing = false;
    container.invalidate(flaky);
    drainMicrotasks();
    EXPECT_EQ(container.read(dependent), 8);
    EXPECT_EQ(builds, 2);

    // dependent goes from the value 8 to a failure, and this is the transition the error callback
    // reports, once.
    failing = true;
    container.invalidate(flaky);
    drainMicrotasks();
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("Boom")});
}

// Reads that lead back to a provider still being built must end in an error instead of recursing
// without end. The cases cover a cycle of two providers, entered from either side, and one
// provider that reads itself.
TEST(ProviderGraph, DependencyCyclesFailWithStateErrorNamingTheCycle) {
    // The providers refer to each other, so the first reaches the second through a pointer that is
    // filled in afterwards. The build functions run on the first read, by which time the pointer
    // is set.
    const Provider<int>* second = nullptr;
    Provider<int> first{[&](Ref& ref) { return ref.watch(*second) + 1; }, "first"};
    Provider<int> secondDefinition{[&](Ref& ref) { return ref.watch(first) + 1; }, "second"};
    second = &secondDefinition;
    const Provider<int>* self = nullptr;
    // Uses read instead of watch, so a cycle is also detected when no dependency is being
    // recorded.
    Provider<int> selfDefinition{[&](Ref& ref) { return ref.read(*self); }, "self"};
    self = &selfDefinition;
    ProviderContainer container;

    try {
        container.read(first);
        FAIL() << "a cycle must fail";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("dependency cycle: first -> second -> first"));
    }
    EXPECT_THROW(container.read(secondDefinition), StateError);
    EXPECT_THROW(container.read(selfDefinition), StateError);
}

// Cleanup registered during a build runs last-in first-out when that build ends, so a resource is
// closed before the ones it was set up after.
TEST(ProviderLifecycle, OnDisposeRunsInReverseOrderBeforeTheNextBuild) {
    QStringList trace;
    int builds = 0;
    Provider<int> resource{[&](Ref& ref) {
                               const int build = ++builds;
                               trace << QStringLiteral("build ") + text(build);
                               // build is captured by value because the local is gone when the
                               // callback runs; trace is captured by reference and outlives the
                               // container.
                               ref.onDispose([&, build] { trace << QStringLiteral("close first ") + text(build); });
                               ref.onDispose([&, build] { trace << QStringLiteral("close second ") + text(build); });
                               return build;
                           },
                           "resource"};
    ProviderContainer container;
    container.read(resource);
    container.invalidate(resource);
    EXPECT_EQ(trace.last(), QStringLiteral("close first 1")) << "invalidation ends the build at once";
    // refresh rebuilds and returns the new value. The first build ended at the invalidation, so
    // its callbacks do not run a second time here.
    EXPECT_EQ(container.refresh(resource), 2);
    EXPECT_EQ(trace, (QStringList{QStringLiteral("build 1"), QStringLiteral("close second 1"),
                                  QStringLiteral("close first 1"), QStringLiteral("build 2")}));
}

// Dependents may use their dependencies while cleaning up, so they must go first. Plain reverse
// order of creation would dispose root before leaf, since leaf's entry is made first and root's
// inside its build; the expected trace follows the order in which builds finished, backwards.
TEST(ProviderLifecycle, DestroyingTheContainerDisposesDependentsBeforeWhatTheyDependOn) {
    QStringList trace;
    // Makes a build function that traces its own disposal. name is captured by value at both
    // levels because the parameter ends with the call, while trace stays a reference to the test's
    // list.
    auto traced = [&](const char* name) {
        return [&trace, name](Ref& ref) {
            ref.onDispose([&trace, name] { trace << QString::fromUtf8(name); });
            return 0;
        };
    };
    Provider<int> root{traced("root"), "root"};
    Provider<int> middle{[&](Ref& ref) {
                             ref.onDispose([&] { trace << QStringLiteral("middle"); });
                             return ref.watch(root);
                         },
                         "middle"};
    Provider<int> leaf{[&](Ref& ref) {
                           ref.onDispose([&] { trace << QStringLiteral("leaf"); });
                           return ref.watch(middle);
                       },
                       "leaf"};
    Provider<int> early{traced("early"), "early"};
    Provider<int> late{traced("late"), "late"};
    {
        ProviderContainer container;
        container.read(early);
        // leaf is created first and its dependencies inside its build.
        container.read(leaf);
        container.read(late);
    }
    EXPECT_EQ(trace, (QStringList{QStringLiteral("late"), QStringLiteral("leaf"), QStringLiteral("middle"),
                                  QStringLiteral("root"), QStringLiteral("early")}));
}

TEST(ProviderLifecycle, RefListenLastsAsLongAsTheBuildAndARefEndsWithItsBuild) {
    NotifierProvider<CounterNotifier> counter{"counter"};
    std::vector<int> heard;
    Ref* firstRef = nullptr;
    Provider<int> watcher{[&](Ref& ref) {
                              if (!firstRef) {
                                  firstRef = &ref;
                              }
                              // The listening belongs to the current build, so the build that
                              // follows has to set it up anew.
                              ref.listen(counter, [&](const auto&, const int& next) { heard.push_back(next); });
                              return 0;
                          },
                          "watcher"};
    ProviderContainer container;
    auto& notifier = container.read(counter.notifier());
    container.read(watcher);
    notifier.increment();
    // Ends the build and with it the listening, so the counter's step to 2 goes unheard. The read
    // below builds again and the step to 3 is heard, leaving {1, 3}.
    container.invalidate(watcher);
    notifier.increment();
    EXPECT_EQ(heard, std::vector<int>{1});

    container.read(watcher);
    notifier.increment();
    EXPECT_EQ(heard, (std::vector<int>{1, 3}));
}

// Code that kept a Ref past its build must get an error, not quiet access to the newer build. The
// pointers are used after the first build has ended, so an ended Ref still has to exist to answer
// mounted() and to refuse a read.
TEST(ProviderLifecycle, EveryBuildHasItsOwnRefAndOneKeptFromAnEndedBuildStaysEnded) {
    std::vector<Ref*> refs;
    Provider<int> other{[](Ref&) { return 1; }, "other"};
    Provider<int> keeper{[&](Ref& ref) {
                             refs.push_back(&ref);
                             return static_cast<int>(refs.size());
                         },
                         "keeper"};
    ProviderContainer container;
    container.read(keeper);
    container.invalidate(keeper);
    EXPECT_EQ(container.read(keeper), 2);

    ASSERT_EQ(refs.size(), 2u);
    EXPECT_NE(refs[0], refs[1]);
    EXPECT_FALSE(refs[0]->mounted());
    EXPECT_THROW(refs[0]->read(other), StateError);
    EXPECT_TRUE(refs[1]->mounted());
    EXPECT_EQ(refs[1]->read(other), 1);
}

// Tokens are stored in build order: index 0 is watched's first build, 1 is temporary's and 2 is
// watched's second. Each must be cancelled by the end of its own build and by no other.
TEST(ProviderLifecycle, ABuildsCancelTokenFiresWhenTheBuildEndsAndNotBefore) {
    std::vector<CancelToken> tokens;
    Provider<int> watched{[&](Ref& ref) {
                              tokens.push_back(ref.cancelToken());
                              EXPECT_EQ(ref.cancelToken(), tokens.back()) << "one token per build";
                              return 0;
                          },
                          "watched"};
    AutoDisposeProvider<int> temporary{[&](Ref& ref) {
                                           tokens.push_back(ref.cancelToken());
                                           return 0;
                                       },
                                       "temporary"};
    ProviderContainer container;
    container.read(watched);
    container.read(temporary);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_FALSE(tokens[0].isCancelled());
    container.invalidate(watched);
    EXPECT_TRUE(tokens[0].isCancelled()) << "invalidation ends the build";
    container.read(watched);
    EXPECT_FALSE(tokens[2].isCancelled());
    // temporary has no listener but is still waiting for its disposal, which the next drain
    // carries out. Invalidating watched must not have touched its token.
    EXPECT_FALSE(tokens[1].isCancelled());
    drainMicrotasks();
    EXPECT_TRUE(tokens[1].isCancelled()) << "disposal ends the build";
}

// Between an invalidation and the rebuild the notifier's old build has ended, yet its methods can
// still be called. ref() must then give the Ref of the build to come, not the ended one.
TEST(ProviderLifecycle, ANotifierUsesTheRefOfItsPendingRebuildAfterAnInvalidation) {
    class Remembering : public Notifier<int> {
    public:
        // The count lives in the object, so a result of 2 shows both that one rebuild took place
        // and that the same notifier did it.
        int build() override { return ++m_builds; }
        bool refMounted() { return ref().mounted(); }

    private:
        int m_builds = 0;
    };
    NotifierProvider<Remembering> remembering{"remembering"};
    ProviderContainer container;
    auto& notifier = container.read(remembering.notifier());
    container.invalidate(remembering);
    EXPECT_TRUE(notifier.refMounted());
    EXPECT_EQ(container.read(remembering), 2);
    EXPECT_EQ(&container.read(remembering.notifier()), &notifier);
}

// The values are shared pointers, which compare by address. A rebuilt member therefore differs
// from the old one even though its text is the same, and the test can tell sharing from
// rebuilding.
TEST(ProviderFamilies, MembersAreSharedPerArgumentAndInvalidatedOneByOneOrAllTogether) {
    int builds = 0;
    Family<Provider<std::shared_ptr<QString>>, QString> tag{[&](Ref&, const QString& key) {
                                                               ++builds;
                                                               return std::make_shared<QString>(key);
                                                           },
                                                           "tag"};
    ProviderContainer container;
    const auto a = container.read(tag(QStringLiteral("a")));
    const auto b = container.read(tag(QStringLiteral("b")));
    EXPECT_EQ(container.read(tag(QStringLiteral("a"))), a);
    EXPECT_NE(a, b);
    EXPECT_EQ(*b, QStringLiteral("b"));
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(container.exists(tag(QStringLiteral("c"))));

    // Invalidating one member rebuilds a and leaves b with its pointer, bringing the builds to 3.
    // Invalidating the family itself makes both rebuild on their next read, for a total of 5.
    container.invalidate(tag(QStringLiteral("a")));
    EXPECT_NE(container.read(tag(QStringLiteral("a"))), a);
    EXPECT_EQ(container.read(tag(QStringLiteral("b"))), b);
    EXPECT_EQ(builds, 3);

    container.invalidate(tag);
    EXPECT_NE(container.read(tag(QStringLiteral("b"))), b);
    container.read(tag(QStringLiteral("a")));
    EXPECT_EQ(builds, 5);
}

// The family passes its argument to the notifier's constructor, so each room has its own state.
// Typing into room 1 must not show in room 2, and closing room 1 must not dispose room 2.
TEST(ProviderFamilies, NotifierFamiliesMakeOneNotifierPerArgument) {
    class DraftNotifier : public Notifier<QString> {
    public:
        explicit DraftNotifier(int roomId) : m_roomId(roomId) {}
        QString build() override { return QStringLiteral("room ") + text(m_roomId); }
        void type(const QString& more) { setState(state() + more); }

    private:
        int m_roomId;
    };
    AutoDisposeFamily<NotifierProvider<DraftNotifier>, int> draft{"draft"};
    ProviderContainer container;
    Subscription one = container.listen(draft(1), [](const auto&, const auto&) {});
    Subscription two = container.listen(draft(2), [](const auto&, const auto&) {});
    container.read(draft(1).notifier()).type(QStringLiteral("!"));
    EXPECT_EQ(container.read(draft(1)), QStringLiteral("room 1!"));
    EXPECT_EQ(container.read(draft(2)), QStringLiteral("room 2"));

    one.close();
    drainMicrotasks();
    EXPECT_FALSE(container.exists(draft(1)));
    EXPECT_TRUE(container.exists(draft(2)));
}

// Combines the kinds of override in one container. name's replacement watches seat, which is
// overridden too and yields "row 4", and of the two entries for greeting the second one counts.
TEST(ProviderOverrides, ValuesAndFunctionsReplaceBuildsAndLaterEntriesWin) {
    Provider<QString> greeting{[](Ref&) { return QStringLiteral("hello"); }, "greeting"};
    Provider<QString> name{[](Ref&) { return QStringLiteral("Ann"); }, "name"};
    Provider<QString> line{[&](Ref& ref) { return ref.watch(greeting) + QStringLiteral(", ") + ref.watch(name); },
                           "line"};
    Family<Provider<QString>, int> seat{[](Ref&, const int& number) { return QStringLiteral("seat ") + text(number); },
                                        "seat"};
    ProviderContainer container{{
        greeting.overrideWithValue(QStringLiteral("first")),
        name.overrideWith([&](Ref& ref) { return ref.watch(seat(4)); }),
        greeting.overrideWith([](Ref&) { return QStringLiteral("second"); }),
        seat.overrideWith([](Ref&, const int& number) { return QStringLiteral("row ") + text(number); }),
    }};
    EXPECT_EQ(container.read(line), QStringLiteral("second, row 4"));

    // Overrides belong to the container they were given to: the same providers in a second
    // container still use their own build functions.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(line), QStringLiteral("hello, Ann"));
}

// The replacement notifier derives from the declared type, so notifier() still returns a
// CounterNotifier. Its build starts at 10 and the inherited increment makes it 11.
TEST(ProviderOverrides, ANotifierProviderTakesAnotherNotifierAndAnAsyncProviderAValue) {
    class StartsAtTen : public CounterNotifier {
    public:
        int build() override { return 10; }
    };
    NotifierProvider<CounterNotifier> counter{"counter"};
    // Throws if it is run, so a readable value shows that the override took its place. The value
    // is there without a drain, and the state is not loading.
    AsyncProvider<int> remote{[](Ref&) -> QCoro::Task<int> { throw Boom(QStringLiteral("offline")); }, "remote"};
    ProviderContainer container{{
        counter.overrideWith([] { return std::make_unique<StartsAtTen>(); }),
        remote.overrideWithValue(5),
    }};
    container.read(counter.notifier()).increment();
    EXPECT_EQ(container.read(counter), 11);
    EXPECT_EQ(container.read(remote).value(), 5);
    EXPECT_FALSE(container.read(remote).isLoading());
}

TEST(ProviderOverrides, AProviderThatMustBeOverriddenSaysSoUntilItIs) {
    const Provider<int*> preferences = Provider<int*>::mustBeOverridden("sharedPreferencesProvider");
    ProviderContainer bare;
    // Reads twice so that the failure is seen to repeat with the same message, from the first
    // build as well as from the cached failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            bare.read(preferences);
            FAIL() << "read without override";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("sharedPreferencesProvider must be overridden"));
        }
    }
    int store = 3;
    ProviderContainer container{{preferences.overrideWithValue(&store)}};
    EXPECT_EQ(container.read(preferences), &store);
}

// exists must answer without building, and a read must not count as a lasting use. The provider
// stays until the turn is over and is then disposed, once.
TEST(AutoDispose, AReadAloneDoesNotKeepAProviderAndExistsNeverCreatesOne) {
    int builds = 0;
    int disposals = 0;
    AutoDisposeProvider<int> temporary{[&](Ref& ref) {
                                           ref.onDispose([&] { ++disposals; });
                                           return ++builds;
                                       },
                                       "temporary"};
    ProviderContainer container;
    EXPECT_FALSE(container.exists(temporary));
    EXPECT_EQ(builds, 0);

    EXPECT_EQ(container.read(temporary), 1);
    EXPECT_TRUE(container.exists(temporary)) << "disposal waits for the end of the current event";
    drainMicrotasks();
    EXPECT_FALSE(container.exists(temporary));
    EXPECT_EQ(disposals, 1);
}

// Disposal is decided when the microtask runs, not when the subscription closes. A listener that
// returns before then keeps the value, so the build number stays at 1.
TEST(AutoDispose, ResubscribingWithinTheSameEventKeepsTheValue) {
    int builds = 0;
    AutoDisposeProvider<int> temporary{[&](Ref&) { return ++builds; }, "temporary"};
    ProviderContainer container;
    Subscription subscription = container.listen(temporary, [](const auto&, const auto&) {});
    drainMicrotasks();

    subscription.close();
    subscription = container.listen(temporary, [](const auto&, const auto&) {});
    drainMicrotasks();
    EXPECT_EQ(container.read(temporary), 1);

    subscription.close();
    drainMicrotasks();
    EXPECT_FALSE(container.exists(temporary));
    // The value was disposed in the drain above, so this read builds afresh and returns 2.
    EXPECT_EQ(container.read(temporary), 2);
}

// chooser holds derived and derived holds base, so letting go of one end must release the whole
// chain. It is tried through a rebuild that stops watching and then by closing the last
// subscription.
TEST(AutoDispose, DisposalFollowsChainsAndDependenciesThatARebuildDrops) {
    NotifierProvider<CounterNotifier> switcher{"switcher"};
    AutoDisposeProvider<int> base{[](Ref&) { return 1; }, "base"};
    AutoDisposeProvider<int> derived{[&](Ref& ref) { return ref.watch(base) + 1; }, "derived"};
    AutoDisposeProvider<int> chooser{[&](Ref& ref) { return ref.watch(switcher) == 0 ? ref.watch(derived) : 0; },
                                     "chooser"};
    ProviderContainer container;
    Subscription subscription = container.listen(chooser, [](const auto&, const auto&) {});
    drainMicrotasks();
    EXPECT_TRUE(container.exists(base));

    // With the switcher at 1 chooser no longer reads derived. A single drain covers the rebuild
    // and the disposal of both providers that were left without a dependent.
    container.read(switcher.notifier()).set(1);
    drainMicrotasks();
    EXPECT_FALSE(container.exists(derived));
    EXPECT_FALSE(container.exists(base));

    subscription.close();
    drainMicrotasks();
    EXPECT_FALSE(container.exists(chooser));
    EXPECT_TRUE(container.exists(switcher)) << "not auto-dispose";
}

// Invalidation ends a build before the next one has run, so for a moment nothing reads its inputs.
// They must survive until the rebuild has shown which are still needed: input is kept with its
// value, extra is released.
TEST(AutoDispose, InvalidatingAListenedProviderKeepsTheInputsItsNextBuildReadsAgain) {
    NotifierProvider<CounterNotifier> mode{"mode"};
    QStringList trace;
    int inputBuilds = 0;
    AutoDisposeProvider<int> input{[&](Ref& ref) {
                                       ref.onDispose([&] { trace << QStringLiteral("input disposed"); });
                                       ++inputBuilds;
                                       return 5;
                                   },
                                   "input"};
    AutoDisposeProvider<int> extra{[&](Ref& ref) {
                                       ref.onDispose([&] { trace << QStringLiteral("extra disposed"); });
                                       return 100;
                                   },
                                   "extra"};
    Provider<int> screen{[&](Ref& ref) {
                             ref.onDispose([&] { trace << QStringLiteral("screen ended"); });
                             const int shown = ref.watch(input);
                             // mode is read, not watched, so changing it does not rebuild the
                             // screen. This leaves the invalidation as the sole cause of the
                             // rebuild: 5 + 100 = 105 before it and 5 after.
                             return ref.read(mode) == 0 ? shown + ref.watch(extra) : shown;
                         },
                         "screen"};
    ProviderContainer container;
    Heard heard;
    Subscription subscription = container.listen(screen, recordInto(heard));
    drainMicrotasks();

    container.read(mode.notifier()).set(1);
    container.invalidate(screen);
    EXPECT_EQ(trace, QStringList{QStringLiteral("screen ended")}) << "the build ends at once";
    drainMicrotasks();
    EXPECT_EQ(heard, (Heard{{105, 5}}));
    EXPECT_EQ(inputBuilds, 1) << "the next build reads the same input";
    EXPECT_TRUE(container.exists(input));
    EXPECT_EQ(trace, (QStringList{QStringLiteral("screen ended"), QStringLiteral("extra disposed")}))
        << "what the next build no longer reads is let go";
    EXPECT_FALSE(container.exists(extra));
}

// A link taken during the build replaces a listener as the reason to stay. Closing it puts the
// provider back under the normal rule, and it is gone after the next drain.
TEST(AutoDispose, AKeepAliveLinkHoldsTheProviderUntilClosed) {
    KeepAliveLink link;
    AutoDisposeProvider<int> cached{[&](Ref& ref) {
                                        link = ref.keepAlive();
                                        return 1;
                                    },
                                    "cached"};
    ProviderContainer container;
    container.read(cached);
    drainMicrotasks();
    EXPECT_TRUE(container.exists(cached));
    EXPECT_TRUE(link.isOpen());

    link.close();
    drainMicrotasks();
    EXPECT_FALSE(container.exists(cached));
}

// listener is not auto-dispose, so one read leaves it in place and its ref.listen keeps source
// alive across the drain. Invalidating it ends that listening, and as nobody listens to it, no
// rebuild sets it up again.
TEST(AutoDispose, RefListenKeepsTheListenedProviderAlive) {
    AutoDisposeProvider<int> source{[](Ref&) { return 1; }, "source"};
    Provider<int> listener{[&](Ref& ref) {
                               ref.listen(source, [](const auto&, const auto&) {});
                               return 0;
                           },
                           "listener"};
    ProviderContainer container;
    container.read(listener);
    drainMicrotasks();
    EXPECT_TRUE(container.exists(source));
    container.invalidate(listener);
    drainMicrotasks();
    EXPECT_FALSE(container.exists(source));
}

// A throwing callback must not stop the others or escape to the caller. The second listener still
// hears 0 -> 1, and the log lines carry the exception's type but not its message text.
TEST(ProviderLifecycle, AFailingListenerOrDisposerIsLoggedAndTheOthersStillRun) {
    // Created before the container so that it is already capturing when the first failure is
    // logged.
    test::LogCapture log;
    NotifierProvider<CounterNotifier> counter{"counter"};
    Provider<int> resource{[](Ref& ref) {
                               ref.onDispose([] { throw Boom(QStringLiteral("secret")); });
                               return 0;
                           },
                           "resource"};
    ProviderContainer container;
    Heard heard;
    Subscription failing = container.listen(counter, [](const auto&, const auto&) { throw Boom(QStringLiteral("x")); });
    Subscription second = container.listen(counter, recordInto(heard));
    container.read(counter.notifier()).increment();
    container.read(resource);
    container.invalidate(resource);
    EXPECT_EQ(heard, (Heard{{0, 1}}));
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("state: listener failed (Boom)"),
                                        QStringLiteral("state: onDispose failed (Boom)")}));
}

#ifndef QT_NO_DEBUG
// Compiled just when QT_NO_DEBUG is not defined, as the check it provokes ends the process. The
// threadsafe style runs the death test in a freshly started copy of the test program, which suits
// a statement that starts a thread.
TEST(ProviderContainerDeathTest, UseFromAnotherThreadFailsLoudly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NotifierProvider<CounterNotifier> counter{"counter"};
    ProviderContainer container;
    // The container is made on the test's thread and read from another one. If the read returned
    // normally, join would return too and the expectation would fail, because the process had not
    // died with the given text.
    EXPECT_DEATH(std::thread([&] { container.read(counter); }).join(), "used off the UI thread");
}
#endif
