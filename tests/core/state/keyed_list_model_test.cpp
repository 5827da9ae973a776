/*
 * Checks that a list model turns each new list into the smallest fitting set of Qt signals. A
 * replay object applies the signals to a plain vector and keeps them as a text log, so a test can
 * compare both the rows reached and the exact signals sent. The fixture joins the model, Qt's
 * model tester and the replay, and its show() is the path through which the table-driven and
 * random tests feed in lists. The later tests drive the model from signal handlers, providers and
 * a real list view. Throughout, the replay has to be made after the model has its first rows,
 * since it starts from a copy of them.
 */
#include "core/async/completer.h"
#include "core/state/keyed_list_model.h"
#include "keyed_list_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QStringList>
#include <random>

using namespace ravolin;
using namespace ravolin::test;

namespace {

using MessageModel = KeyedListModel<Message>;

// Roles other than the display role get an invalid QVariant, which a view takes as nothing to
// show.
QVariant messageText(const Message& item, int role) {
    return role == Qt::DisplayRole ? QVariant(item.text) : QVariant();
}

// Records the model's signals as text and replays them on a plain vector, reading the rows
// the signals name from the model as they arrive.
class SignalReplay {
public:
    // Starts from the rows the model has now, so an earlier fill is not in the log. The
    // connections name no receiver object and last as long as the model, while the lambdas hold
    // this: the replay has to stay alive for as long as the model may still signal.
    explicit SignalReplay(MessageModel& model) : m_model(model) {
        for (int row = 0; row < model.rowCount(); ++row) {
            m_rows.push_back(model.itemAt(row));
        }
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            m_log << QStringLiteral("insert %1 %2").arg(first).arg(last);
            for (int row = first; row <= last; ++row) {
                // Going upwards puts each row straight at its final place: for "insert 1 2" row 1
                // goes in before row 2 is placed behind it. The item is read during the signal, so
                // the model's rows must already match the signalled numbers at that moment.
                m_rows.insert(m_rows.begin() + row, m_model.itemAt(row));
            }
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            m_log << QStringLiteral("remove %1 %2").arg(first).arg(last);
            // Qt's last is inclusive while erase takes an exclusive end, hence the + 1.
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                             m_log << QStringLiteral("move %1 %2 %3").arg(first).arg(last).arg(destination);
                             std::vector<Message> run(m_rows.begin() + first, m_rows.begin() + last + 1);
                             m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
                             // Qt counts the destination before the run is taken out, as the row
                             // the run goes in front of. After the erase a downward move has to be
                             // shifted by the run's length: "move 0 1 4" on a b c d e f leaves c d
                             // e f, and 4 - 2 = 2 gives c d a b e f. An upward move needs no
                             // shift.
                             const int at = destination > last ? destination - (last - first + 1) : destination;
                             m_rows.insert(m_rows.begin() + at, run.begin(), run.end());
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
            m_log << QStringLiteral("change %1 %2").arg(from.row()).arg(to.row());
            for (int row = from.row(); row <= to.row(); ++row) {
                // Taking the item from the model here means that a change signalled for the wrong
                // row leaves the right one stale, which the comparison in show() then finds.
                m_rows[std::size_t(row)] = m_model.itemAt(row);
                m_changedKeys << m_rows[std::size_t(row)].id;
            }
        });
        // A reorder says nothing of where rows went but through the persistent indexes.
        QObject::connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, [this] {
            m_log << QStringLiteral("layout");
            // One persistent index per row, taken before the model reorders, so that entry n
            // stands for the row that was at n. The model has to update these indexes before it
            // sends layoutChanged.
            m_tracked.clear();
            for (int row = 0; row < m_model.rowCount(); ++row) {
                m_tracked.append(QPersistentModelIndex(m_model.index(row)));
            }
        });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] {
            std::vector<Message> reordered(m_rows.size());
            for (int row = 0; row < int(m_tracked.size()); ++row) {
                // The position in m_tracked is the old row and the index's row() is the new one.
                // If old row 3 now reports 0, its item goes to slot 0.
                reordered[std::size_t(m_tracked[row].row())] = m_rows[std::size_t(row)];
            }
            m_rows = std::move(reordered);
            // Dropping the persistent indexes frees the model from having to keep them up to date
            // through later signals.
            m_tracked.clear();
        });
    }

    // Empties the log as it answers, so each check sees just the signals sent since the previous
    // one.
    QString takeLog() {
        const QString log = m_log.join(QLatin1Char(';'));
        m_log.clear();
        return log;
    }

    // Keys of the rows signalled as changed.
    QSet<QString> takeChangedKeys() { return std::exchange(m_changedKeys, {}); }

    const std::vector<Message>& rows() const { return m_rows; }

private:
    MessageModel& m_model;
    std::vector<Message> m_rows;
    QStringList m_log;
    QSet<QString> m_changedKeys;
    // Filled from layoutAboutToBeChanged until layoutChanged, and empty otherwise.
    QList<QPersistentModelIndex> m_tracked;
};

// A model under Qt's model tester (any inconsistency aborts), with its signals replayed.
struct ModelFixture {
    // The members are built before this body runs, so the tester watches the first fill as well,
    // while the replay joins after it and starts with an empty log.
    explicit ModelFixture(const Messages& initial) : model(messageText) {
        model.setList(initial);
        replay = std::make_unique<SignalReplay>(model);
    }

    // Shows next, checks that the replay reached it, and answers the signals.
    QString show(const Messages& next) {
        // The signals arrive during this call, so the replay is complete when it returns.
        // describe() compares keys, revisions and order, but not the texts.
        model.setList(next);
        EXPECT_EQ(describe(replay->rows()), describe(next.items()));
        EXPECT_EQ(model.rowCount(), next.size());
        return replay->takeLog();
    }

    // The order of the members matters: the tester takes the model's address when it is built, and
    // the replay, declared last, is destroyed first, while the model it refers to still exists.
    MessageModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::unique_ptr<SignalReplay> replay;
};

struct DiffCase {
    const char* name;
    const char* before;
    const char* after;
    // The log as takeLog() gives it, signals joined by semicolons. Each signal's rows are counted
    // in the list as the signals before it left it.
    const char* expected;
};

// New lists built afresh: the model compares them with what it shows.
TEST(KeyedListModelTest, SignalsOnlyTheDifferenceOfTwoLists) {
    // Removals come first and from the bottom up, so that the rows above keep their numbers; then
    // moves, insertions and changes. The case "mixed" shows the order: a b c d e loses d (row 3)
    // and b (row 1), giving a c e; e moves to the top, giving e a c; x goes in at row 2, giving e
    // a x c; last, row 1 changes to a:1.
    const DiffCase cases[] = {
        {"insert at top", "a b c", "x y a b c", "insert 0 1"},
        {"insert in the middle", "a b c", "a x y b c", "insert 1 2"},
        {"append", "a b", "a b x", "insert 2 2"},
        {"fill an empty list", "", "a b", "insert 0 1"},
        {"remove runs", "a b c d e f", "a d f", "remove 4 4;remove 1 2"},
        {"clear", "a b c", "", "remove 0 2"},
        {"move the last to the top", "a b c d", "d a b c", "move 3 3 0"},
        {"move the top to the end", "a b c d", "b c d a", "move 0 0 4"},
        {"move one inside", "a b c d e", "a d b c e", "move 3 3 1"},
        {"move a run at once", "a b c d e f", "c d a b e f", "move 0 1 4"},
        {"move two apart", "a b c d e f", "b a c d f e", "move 0 0 2;move 4 4 6"},
        {"reverse", "a b c d e", "e d c b a", "move 3 3 5;move 2 2 5;move 1 1 5;move 0 0 5"},
        {"revision bumps in a run", "a b c d", "a b:1 c:1 d", "change 1 2"},
        {"moved and changed", "a b c d", "d:1 a b c", "move 3 3 0;change 0 0"},
        {"replace everything", "a b", "c d", "remove 0 1;insert 0 1"},
        {"mixed", "a b c d e", "e a:1 x c", "remove 3 3;remove 1 1;move 2 2 0;insert 2 2;change 1 1"},
        {"no change", "a b:1 c", "a b:1 c", ""},
    };
    for (const DiffCase& diff : cases) {
        SCOPED_TRACE(diff.name);
        ModelFixture fixture(Messages(messages(QString::fromUtf8(diff.before))));
        EXPECT_EQ(fixture.show(Messages(messages(QString::fromUtf8(diff.after)))), QString::fromUtf8(diff.expected));
    }
}

TEST(KeyedListModelTest, ManyMovesBecomeOneLayoutChange) {
    QStringList middle;
    for (int i = 0; i < 100; ++i) {
        middle << QStringLiteral("r%1").arg(i);
    }
    const QString before = QStringLiteral("top ") + middle.join(QLatin1Char(' '));
    std::reverse(middle.begin(), middle.end());
    // Breaks the plain reversal by taking r99 from the front to position 50.
    middle.move(0, 50);
    const QString after = QStringLiteral("top ") + middle.join(QLatin1Char(' ')) + QStringLiteral(" new");
    ModelFixture fixture(Messages(messages(before)));
    const QPersistentModelIndex top = fixture.model.index(0);
    // Row 0 is "top" and r0 stands at row 1, so row 11 is r10. The reversal takes it to row 90,
    // and the persistent index has to follow it there.
    const QPersistentModelIndex current = fixture.model.index(11);

    // The insertion is not folded into the reorder: it comes afterwards at row 101, behind "top"
    // and the hundred others.
    EXPECT_EQ(fixture.show(Messages(messages(after))), QStringLiteral("layout;insert 101 101"));
    EXPECT_EQ(top.row(), 0);
    EXPECT_EQ(fixture.model.itemAt(current.row()).id, QStringLiteral("r10"));
}

struct EditCase {
    const char* name;
    std::function<void(Messages&)> edit;
    const char* expected;
};

// Lists made from the shown one by edits: the model signals the edits themselves.
TEST(KeyedListModelTest, SignalsEditsOfTheShownList) {
    // KeyedList::move takes the row where the item ends up, while the signal names the row it goes
    // in front of, so move(0, 3) is signalled as "move 0 0 4". Upwards the two numbers agree.
    const EditCase cases[] = {
        {"one row changed", [](Messages& list) { list.replace(2, message(QStringLiteral("c"), 1)); }, "change 2 2"},
        {"a page prepended",
         [](Messages& list) { list.insert(0, messages(QStringLiteral("x y z"))); },
         "insert 0 2"},
        {"a page appended",
         [](Messages& list) { list.insert(list.size(), messages(QStringLiteral("x y"))); },
         "insert 6 7"},
        {"a run removed", [](Messages& list) { list.removeAt(2, 2); }, "remove 2 3"},
        {"moved to the top", [](Messages& list) { list.move(5, 0); }, "move 5 5 0"},
        {"moved down", [](Messages& list) { list.move(0, 3); }, "move 0 0 4"},
        {"several changes, one undone",
         [](Messages& list) {
             list.replace(1, message(QStringLiteral("b"), 1));
             list.replace(2, message(QStringLiteral("c"), 1));
             // Puts b back to what the model shows, so no change is signalled for row 1. Rows 2
             // and 4 are not adjacent and get a signal each.
             list.replace(1, message(QStringLiteral("b"), 0));
             list.replace(4, message(QStringLiteral("e"), 1));
         },
         "change 2 2;change 4 4"},
        {"several edits of several kinds",
         [](Messages& list) {
             list.append(message(QStringLiteral("x")));
             // The new x was appended at row 6 and now goes to the top. The model does not show x
             // yet, so both edits come out as one insertion at row 0, which puts c at row 3 for
             // the next edit.
             list.move(6, 0);
             list.replace(3, message(QStringLiteral("c"), 1));
         },
         "insert 0 0;change 3 3"},
        {"an insert undone", [](Messages& list) {
             list.append(message(QStringLiteral("x")));
             list.removeAt(6);
         },
         ""},
    };
    for (const EditCase& edit : cases) {
        SCOPED_TRACE(edit.name);
        const Messages shown(messages(QStringLiteral("a b c d e f")));
        ModelFixture fixture(shown);
        // A copy of the list the model was given, not one built from the same keys, so that it
        // carries on that list's line of edits.
        Messages next = shown;
        edit.edit(next);
        EXPECT_EQ(fixture.show(next), QString::fromUtf8(edit.expected));
    }
}

// The last row moved to the top in the middle of a list: the model signals the move, then
// a listener sees the model rows unchanged anywhere else.
TEST(KeyedListModelTest, ASingleMoveAmongManyRowsIsOneMove) {
    QStringList keys;
    for (int i = 0; i < 1000; ++i) {
        keys << QStringLiteral("r%1").arg(i);
    }
    ModelFixture fixture(Messages(messages(keys.join(QLatin1Char(' ')))));
    // Pushes the 400 rows from 300 to 699 down by one. The list below is built afresh, so the
    // model has to find by comparison that one row moved and not those 400.
    keys.move(700, 300);
    EXPECT_EQ(fixture.show(Messages(messages(keys.join(QLatin1Char(' '))))), QStringLiteral("move 700 700 300"));
}

// Random runs: each step either edits a copy of the shown list or builds a list afresh;
// replaying the signals must give the new list, and no row whose key and revision stayed
// may be signalled as changed.
TEST(KeyedListModelTest, RandomChangesReplayToTheNewList) {
    // Every kind of signal must turn up for the runs to mean something.
    QSet<QString> kinds;
    // Fixed seeds give the same random numbers on each run, so a failure can be repeated from the
    // seed and step in its message.
    for (unsigned seed : {11u, 12u, 13u, 14u, 15u}) {
        std::mt19937 random(seed);
        // Gives 0 to below - 1. below must be positive, since the remainder by zero is undefined.
        const auto pick = [&](int below) { return int(random() % unsigned(below)); };
        int nextId = 0;
        // The counter does not go back within a seed, so a new row cannot clash with a key that
        // is, or once was, in the list.
        const auto fresh = [&] { return message(QStringLiteral("n%1").arg(nextId++)); };
        std::vector<Message> start;
        for (int i = 0; i < 60; ++i) {
            start.push_back(fresh());
        }
        ModelFixture fixture{Messages(start)};
        Messages shown(start);
        for (int step = 0; step < 300; ++step) {
            Messages next = shown;
            // Every third step makes a single edit, the others one to four, so that lone edits and
            // combined ones both reach the model.
            const int edits = 1 + pick(step % 3 == 0 ? 1 : 4);
            for (int i = 0; i < edits; ++i) {
                const int size = int(next.size());
                // An empty list can only grow: the other edits need a row to pick, and pick(0) is
                // not allowed.
                switch (size == 0 ? 0 : pick(5)) {
                case 0: {
                    std::vector<Message> page;
                    for (int count = 1 + pick(4); count > 0; --count) {
                        page.push_back(fresh());
                    }
                    next.insert(pick(size + 1), page);
                    break;
                }
                case 1: {
                    const int row = pick(size);
                    // At most three rows and no more than are left from row on, so the run stays
                    // inside the list: at the last row of ten, min(3, 1) gives one row.
                    next.removeAt(row, 1 + pick(std::min(3, size - row)));
                    break;
                }
                case 2:
                    next.move(pick(size), pick(size));
                    break;
                default: {
                    const int row = pick(size);
                    // Raises or lowers the revision by one. Two such edits of a row within a step
                    // can cancel out, and then the row must not be signalled as changed.
                    next.replace(row, message(next.at(row).id, next.at(row).revision + 1 - pick(2) * 2));
                    break;
                }
                }
            }
            if (step % 4 == 1) {
                // Built afresh, and sometimes shuffled (beyond the moves signalled one by
                // one): no history to go by.
                std::vector<Message> items = next.items();
                // Steps 1, 9, 17 and so on are shuffled; steps 5, 13 and so on are rebuilt in the
                // same order, which leaves the comparison just the step's own edits to find.
                if (step % 8 == 1) {
                    std::shuffle(items.begin(), items.end(), random);
                }
                next = Messages(items);
            }
            const QString log = fixture.show(next);
            // The checks in show() do not end the test when they fail. Stopping here names the
            // step that went wrong first, before later steps build on a broken replay.
            ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << " step " << step;
            for (const QString& key : fixture.replay->takeChangedKeys()) {
                // The row has to be in both lists with two different revisions: a new row belongs
                // in an insertion, and an unchanged one in no signal of its own.
                const Message* before = shown.find(key);
                const Message* after = next.find(key);
                ASSERT_TRUE(before && after && before->revision != after->revision)
                    << "seed " << seed << " step " << step << " row " << key.toStdString();
            }
            for (const QString& signal : log.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // Keeps the first word of a signal: "move 3 3 0" counts as "move".
                kinds << signal.section(QLatin1Char(' '), 0, 0);
            }
            shown = next;
        }
    }
    EXPECT_EQ(kinds, (QSet<QString>{QStringLiteral("insert"), QStringLiteral("remove"), QStringLiteral("move"),
                                    QStringLiteral("change"), QStringLiteral("layout")}));
}

// A view reacting to one change with another (say, marking shown messages read).
TEST(KeyedListModelTest, AListGivenWhileSignallingIsShownAfterwards) {
    ModelFixture fixture(Messages(messages(QStringLiteral("a b c"))));
    const Messages next(messages(QStringLiteral("b c d")));
    Messages read = next;
    read.replace(0, message(QStringLiteral("b"), 1));
    bool reacted = false;
    // Connected after the replay, and Qt calls slots in the order of their connection, so the
    // replay has already taken the row out when this sets the next list.
    QObject::connect(&fixture.model, &QAbstractItemModel::rowsRemoved, [&] {
        // Lets the listener react once, so that a removal caused by its own list could not set it
        // off again.
        if (!std::exchange(reacted, true)) {
            fixture.model.setList(read);
        }
    });

    fixture.model.setList(next);
    // The removal of a sets off the reaction, yet the list being shown is finished first with d
    // inserted at row 2. Then comes the list given meanwhile, which differs from it in b's
    // revision alone.
    EXPECT_EQ(fixture.replay->takeLog(), QStringLiteral("remove 0 0;insert 2 2;change 0 0"));
    EXPECT_EQ(describe(fixture.replay->rows()), "b:1 c d");
    EXPECT_TRUE(fixture.model.list().isSameState(read));
}

TEST(KeyedListModelTest, GivesItemsKeysAndRows) {
    MessageModel model(messageText);
    model.setList(Messages(messages(QStringLiteral("a b:2 c"))));

    EXPECT_EQ(model.itemAt(1).revision, 2);
    EXPECT_EQ(model.rowOf(QStringLiteral("c")), 2);
    EXPECT_EQ(model.rowOf(QStringLiteral("z")), -1);
    EXPECT_EQ(model.index(1).data(KeyedListModelBase::KeyRole).toString(), QStringLiteral("b"));
    EXPECT_EQ(model.index(1).data(KeyedListModelBase::ItemRole).value<Message>().revision, 2);
    // data() without a role asks for the display role, which the model gets from messageText.
    EXPECT_EQ(model.index(1).data().toString(), QStringLiteral("b/2"));
    EXPECT_EQ(model.roleNames().value(KeyedListModelBase::ItemRole), QByteArrayLiteral("item"));
}

// Both edits copy the state, change the copy and set it, so the new list descends from the one the
// model shows. The id has to be in the list, since indexOf answers -1 for an unknown key and the
// row is used unchecked.
class ThreadNotifier : public Notifier<Messages> {
public:
    Messages build() override { return Messages(messages(QStringLiteral("a b c"))); }

    void touch(const QString& id) {
        Messages next = state();
        const qsizetype row = next.indexOf(id);
        next.replace(row, message(id, next.at(row).revision + 1));
        setState(std::move(next));
    }
    void toTop(const QString& id) {
        Messages next = state();
        next.move(next.indexOf(id), 0);
        setState(std::move(next));
    }
};

// Shared by two tests, but the state belongs to each test's container: the one below leaves a at
// revision 1, and the next still gets from 0 to 1 with its own touch.
const NotifierProvider<ThreadNotifier> threadsProvider{"threadsProvider"};

TEST(KeyedListModelTest, FollowsAProviderUntilStopped) {
    ProviderContainer container;
    MessageModel model(messageText);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.follow(container, threadsProvider);
    // follow() has already filled the rows by now, so the log starts with the first edit.
    SignalReplay replay(model);
    auto& threads = container.read(threadsProvider.notifier());

    threads.touch(QStringLiteral("b"));
    threads.toTop(QStringLiteral("c"));
    EXPECT_EQ(replay.takeLog(), QStringLiteral("change 1 1;move 2 2 0"));
    EXPECT_EQ(describe(replay.rows()), "c a b:1");

    model.stopFollowing();
    threads.touch(QStringLiteral("a"));
    EXPECT_EQ(replay.takeLog(), QString());
    // Stopping leaves the rows as they were: the provider has a:1 by now, the model still a.
    EXPECT_EQ(describe(replay.rows()), "c a b:1");
}

TEST(KeyedListModelTest, AModelGoneBeforeItsProviderStopsListening) {
    ProviderContainer container;
    {
        MessageModel model;
        model.follow(container, threadsProvider);
        EXPECT_EQ(model.rowCount(), 3);
    }
    // The model went with the block above. If the provider still called it, this edit would reach
    // a destroyed object.
    container.read(threadsProvider.notifier()).touch(QStringLiteral("a"));
    EXPECT_EQ(container.read(threadsProvider).at(0).revision, 1);
}

// Each build of pageProvider waits for the page the test hands over.
Completer<Messages> g_page;
// The lambda captures nothing and reads g_page when a build runs, so a test has to put a new
// completer there before it sets off a build.
const AsyncProvider<Messages> pageProvider{[](Ref&) -> QCoro::Task<Messages> { co_return co_await g_page.future(); },
                                          "pageProvider"};

TEST(KeyedListModelTest, FollowsTheDataOfAnAsynchronousProvider) {
    ProviderContainer container;
    MessageModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    g_page = Completer<Messages>();
    model.follow(container, pageProvider);
    EXPECT_EQ(model.rowCount(), 0);
    g_page.complete(Messages(messages(QStringLiteral("a b"))));
    ASSERT_TRUE(test::waitUntil([&] { return model.rowCount() == 2; }));

    SignalReplay replay(model);
    // Replaced before the invalidation; otherwise the new build would find the completer that
    // already holds a b, and there would be no loading phase to look at.
    g_page = Completer<Messages>();
    container.invalidate(pageProvider);
    // While it reloads the rows stay.
    ASSERT_TRUE(test::waitUntil([&] { return container.read(pageProvider).isLoading(); }));
    EXPECT_EQ(model.rowCount(), 2);
    g_page.complete(Messages(messages(QStringLiteral("z a b"))));
    ASSERT_TRUE(test::waitUntil([&] { return model.rowCount() == 3; }));
    // The reloaded list is built afresh, yet a and b are recognised by key and only z is
    // signalled.
    EXPECT_EQ(replay.takeLog(), QStringLiteral("insert 0 0"));
}

// A real view: a one-row change repaints that row only, and a page prepended above the
// visible rows leaves the scroll position and the current row where they were.
TEST(KeyedListModelTest, AListViewSeesOnlyWhatChanged) {
    std::vector<Message> items;
    for (int i = 0; i < 500; ++i) {
        items.push_back(message(QStringLiteral("m%1").arg(i)));
    }
    Messages shown(items);
    MessageModel model(messageText);
    model.setList(shown);
    QListView view;
    // Rows of one height are what the position check further down counts on.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    // Lets the view show itself and lay out its rows before it is asked to scroll.
    QApplication::processEvents();
    view.setCurrentIndex(model.index(250));
    view.scrollTo(model.index(250), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const int scrolled = view.verticalScrollBar()->value();
    // Were the view still at the top, an unchanged scroll value would prove nothing later on.
    ASSERT_GT(scrolled, 0);

    std::vector<std::pair<int, int>> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from.row(), to.row()); });
    Messages next = shown;
    next.replace(252, message(QStringLiteral("m252"), 1));
    model.setList(next);
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{252, 252}}));
    // Row 250 is at the top of the viewport, so row 252 starts two row heights below it.
    EXPECT_EQ(view.visualRect(model.index(252)).top(), 2 * view.visualRect(model.index(251)).height());

    std::vector<Message> page;
    for (int i = 0; i < 50; ++i) {
        page.push_back(message(QStringLiteral("old%1").arg(i)));
    }
    next.insert(0, page);
    model.setList(next);
    QApplication::processEvents();
    // The bar keeps its value while the current index follows its item: m250 goes from row 250 to
    // row 300 as the 50 older rows come in above it.
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(model.itemAt(view.currentIndex().row()).id, QStringLiteral("m250"));
    EXPECT_EQ(model.rowCount(), 550);
}

} // namespace
