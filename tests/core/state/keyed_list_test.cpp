/*
 * Checks a list of uniquely keyed items whose copies can be edited independently of one another.
 * Each edit goes through the list's own methods, which keep the rows, the lookup from key to row
 * and the record of edits in step. The tests look at these from outside: at the rows as text, at
 * the row found for a key, and at the edits listed between a list and an earlier copy. Other tests
 * cover failing edits and traits that decide what counts as a key or a change, and a random run
 * compares many copies with plain vectors.
 */
#include "keyed_list_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace ravolin;
using namespace ravolin::test;

namespace {

TEST(KeyedListTest, EditsOfACopyLeaveTheOriginalAsItWas) {
    const Messages original(messages(QStringLiteral("a b c d")));
    Messages edited = original;
    edited.replace(1, message(QStringLiteral("b"), 1));
    edited.append(message(QStringLiteral("e")));
    // The edits build on each other: after the append the rows are a b:1 c d e, this move gives d
    // a b:1 c e, the removal of row 2 takes b out, and x y go in front, which leaves d at row 2.
    edited.move(3, 0);
    edited.removeAt(2);
    edited.insert(0, messages(QStringLiteral("x y")));

    EXPECT_EQ(describe(original), "a b c d");
    EXPECT_EQ(describe(edited), "x y d a c e");
    EXPECT_EQ(original.indexOf(QStringLiteral("d")), 3);
    EXPECT_EQ(edited.indexOf(QStringLiteral("d")), 2);
    EXPECT_EQ(edited.indexOf(QStringLiteral("b")), -1);
}

TEST(KeyedListTest, AnOldCopyEditedAfterwardsGoesItsOwnWay) {
    Messages first(messages(QStringLiteral("a b c")));
    Messages second = first;
    second.removeAt(0);
    // second has already been edited on from the state both shared, so the two part ways here:
    // first must not pick up the removal, nor second this append.
    first.append(message(QStringLiteral("d")));
    second.append(message(QStringLiteral("e")));

    EXPECT_EQ(describe(first), "a b c d");
    EXPECT_EQ(describe(second), "b c e");
}

TEST(KeyedListTest, KeysStayUnique) {
    Messages list(messages(QStringLiteral("a b c")));

    EXPECT_THROW(Messages(messages(QStringLiteral("a b a"))), StateError);
    EXPECT_THROW(list.append(message(QStringLiteral("b"))), StateError);
    // Keys have to be unique among the new items too, not just against the rows already there.
    EXPECT_THROW(list.insert(0, messages(QStringLiteral("x x"))), StateError);
    // A replacement has to keep the key of its row; putting z in place of a would be a different
    // item.
    EXPECT_THROW(list.replace(0, message(QStringLiteral("z"))), StateError);
    EXPECT_THROW(list.removeAt(3), StateError);
    // The target of a move is the row where the item ends up, so with three rows 2 is the last one
    // allowed. An insertion may also name the row just past the end, here 3, which is why the next
    // check uses 4.
    EXPECT_THROW(list.move(0, 3), StateError);
    EXPECT_THROW(list.insert(4, message(QStringLiteral("z"))), StateError);
    // A failed edit changes nothing.
    EXPECT_EQ(describe(list), "a b c");
}

TEST(KeyedListTest, KeyedEditsFindTheirRow) {
    Messages list(messages(QStringLiteral("a b c")));

    // update and remove report whether the key was found. A missing key is an ordinary answer
    // here, unlike the row numbers out of range above, which throw.
    EXPECT_TRUE(list.update(message(QStringLiteral("b"), 2)));
    EXPECT_FALSE(list.update(message(QStringLiteral("z"), 2)));
    EXPECT_TRUE(list.remove(QStringLiteral("a")));
    EXPECT_FALSE(list.remove(QStringLiteral("a")));
    ASSERT_NE(list.find(QStringLiteral("c")), nullptr);
    EXPECT_EQ(list.find(QStringLiteral("c"))->text, QStringLiteral("c/0"));
    EXPECT_EQ(describe(list), "b:2 c");
}

// An item without a revision, keyed by key(): a change is seen by ==.
struct Contact {
    int number = 0;
    QString name;

    int key() const { return number; }
    friend bool operator==(const Contact&, const Contact&) = default;
};

// Traits of one's own: the key is the name, and only the presence counts as a change.
struct PresenceTraits {
    static const QString& key(const Contact& contact) { return contact.name; }
    // Any two positive numbers count as the same, as do any two that are zero or below.
    static bool same(const Contact& a, const Contact& b) { return (a.number > 0) == (b.number > 0); }
};

TEST(KeyedListTest, TraitsTellKeysAndChanges) {
    KeyedList<Contact> byNumber{Contact{1, QStringLiteral("Ann")}, Contact{2, QStringLiteral("Bo")}};
    const KeyedList<Contact> before = byNumber;
    // Equal in number and name, so nothing is recorded and the list still counts as the same state
    // as its copy.
    byNumber.update(Contact{2, QStringLiteral("Bo")});
    EXPECT_TRUE(byNumber.isSameState(before));
    byNumber.update(Contact{2, QStringLiteral("Bob")});
    EXPECT_EQ(byNumber.at(1).name, QStringLiteral("Bob"));
    EXPECT_EQ(byNumber.indexOf(2), 1);

    KeyedList<Contact, PresenceTraits> byName{Contact{1, QStringLiteral("Ann")}};
    const KeyedList<Contact, PresenceTraits> seen = byName;
    // From 1 to 5 the number stays positive, so these traits see no change. Going to 0 further
    // down crosses the line, and the new item is stored.
    byName.update(Contact{5, QStringLiteral("Ann")});
    EXPECT_TRUE(byName.isSameState(seen));
    byName.update(Contact{0, QStringLiteral("Ann")});
    EXPECT_EQ(byName.at(0).number, 0);
}

TEST(KeyedListTest, AReplacementTheTraitsCallTheSameChangesNothing) {
    const Messages original(messages(QStringLiteral("a b")));
    Messages copy = original;
    Message same = message(QStringLiteral("b"));
    same.text = QStringLiteral("other text, same revision");
    // Messages are compared by revision, so the new text is dropped along with the edit. A row
    // whose text changes needs a new revision to be noticed.
    copy.replace(1, same);

    EXPECT_TRUE(copy.isSameState(original));
    EXPECT_EQ(copy.at(1).text, QStringLiteral("b/0"));
}

TEST(KeyedListTest, EqualityComparesRowsAndSeesEditsWithoutComparing) {
    const Messages list(messages(QStringLiteral("a b:1 c")));
    Messages edited = list;
    edited.replace(0, message(QStringLiteral("a"), 1));

    EXPECT_EQ(list, Messages(messages(QStringLiteral("a b:1 c"))));
    EXPECT_NE(list, Messages(messages(QStringLiteral("a b c"))));
    // The same keys and revisions in another order are not equal.
    EXPECT_NE(list, Messages(messages(QStringLiteral("a c b:1"))));
    EXPECT_NE(list, edited);
    EXPECT_EQ(Messages(), Messages(std::vector<Message>{}));
}

TEST(KeyedListTest, TheKeyIndexFollowsEveryKindOfEdit) {
    Messages list(messages(QStringLiteral("a b c d e")));
    // Looks each row's key up again, so an edit that shifts rows without correcting the index
    // shows up at once. A failed ASSERT leaves just this lambda, and the test goes on to the next
    // edit.
    const auto expectIndexMatchesRows = [&] {
        for (qsizetype row = 0; row < list.size(); ++row) {
            ASSERT_EQ(list.indexOf(list.at(row).id), row) << describe(list);
        }
    };
    list.insert(0, messages(QStringLiteral("x y")));
    expectIndexMatchesRows();
    list.append(message(QStringLiteral("z")));
    expectIndexMatchesRows();
    list.removeAt(0, 2);
    expectIndexMatchesRows();
    list.removeAt(list.size() - 1);
    expectIndexMatchesRows();
    list.insert(2, message(QStringLiteral("m")));
    expectIndexMatchesRows();
    // The rows are a b m c d e, so this takes d from row 4 up to row 1 and shifts b, m and c down
    // by one. Removing rows 1 and 2 next leaves a m c e.
    list.move(4, 1);
    expectIndexMatchesRows();
    list.removeAt(1, 2);
    expectIndexMatchesRows();
    EXPECT_EQ(list.indexOf(QStringLiteral("x")), -1);
}

TEST(KeyedListTest, EditsSinceAnEarlierListAreListedOnlyAlongItsLine) {
    const Messages earlier(messages(QStringLiteral("a b c")));
    Messages later = earlier;
    later.replace(2, message(QStringLiteral("c"), 1));
    later.move(2, 0);
    Messages unrelated(messages(QStringLiteral("a b c")));

    std::vector<KeyedListEdit<Message>::Kind> kinds;
    // The second argument limits how many edits may be listed. Two edits fit into ten and come
    // oldest first; with a limit of one the answer is false. It is false as well when asked
    // backwards in time, or of a list that has the same rows but was built separately.
    EXPECT_TRUE(later.forEachEditSince(earlier, 10, [&](const auto& edit) { kinds.push_back(edit.kind); }));
    EXPECT_EQ(kinds, (std::vector{KeyedListEdit<Message>::Kind::Replace, KeyedListEdit<Message>::Kind::Move}));
    EXPECT_FALSE(later.forEachEditSince(earlier, 1, [](const auto&) {}));
    EXPECT_FALSE(earlier.forEachEditSince(later, 10, [](const auto&) {}));
    EXPECT_FALSE(unrelated.forEachEditSince(earlier, 10, [](const auto&) {}));
}

TEST(KeyedListTest, AnOldCopyKeptThroughManyEditsStillReadsRight) {
    const Messages old(messages(QStringLiteral("a b c d")));
    Messages current = old;
    // Far beyond the edits kept for old copies: the line starts over with a copy of the rows.
    for (int revision = 1; revision <= 3000; ++revision) {
        // Edits a copy while current still holds the state before it, as code that hands lists on
        // would do.
        Messages next = current;
        next.replace(revision % 4, message(next.at(revision % 4).id, revision));
        current = next;
    }
    EXPECT_EQ(describe(old), "a b c d");
    // Each row keeps the last revision that fell to it by the remainder: 3000 % 4 is 0 for a, and
    // 2997, 2998 and 2999 give 1, 2 and 3.
    EXPECT_EQ(describe(current), "a:3000 b:2997 c:2998 d:2999");
}

// Copies taken at random moments and edited at random, each checked against a plain
// vector that went through the same edits.
TEST(KeyedListTest, RandomEditsOnRandomCopiesMatchPlainVectors) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        const auto pick = [&](int below) { return int(random() % unsigned(below)); };
        // Each list is paired with the vector that has been through the same edits.
        std::vector<std::pair<Messages, std::vector<Message>>> copies;
        copies.emplace_back(Messages(messages(QStringLiteral("a b c d e f"))), messages(QStringLiteral("a b c d e f")));
        int nextId = 0;
        for (int step = 0; step < 600; ++step) {
            // References into copies, which may move its elements when it grows below. Both halves
            // are therefore copied first and the references are not used after that.
            auto& [list, plain] = copies[std::size_t(pick(int(copies.size())))];
            Messages edited = list;
            std::vector<Message> expected = plain;
            const int size = int(expected.size());
            // With no rows only an insertion is possible, as the other edits need a row to pick.
            switch (size == 0 ? 0 : pick(5)) {
            case 0: {
                const int count = 1 + pick(3);
                std::vector<Message> added;
                for (int i = 0; i < count; ++i) {
                    added.push_back(message(QStringLiteral("n%1").arg(nextId++)));
                }
                // size + 1 choices, so that a page can also go in behind the last row.
                const int row = pick(size + 1);
                expected.insert(expected.begin() + row, added.begin(), added.end());
                edited.insert(row, added);
                break;
            }
            case 1: {
                const int row = pick(size);
                const int count = 1 + pick(std::min(3, size - row));
                expected.erase(expected.begin() + row, expected.begin() + row + count);
                edited.removeAt(row, count);
                break;
            }
            case 2: {
                const int from = pick(size);
                const int to = pick(size);
                Message item = expected[std::size_t(from)];
                expected.erase(expected.begin() + from);
                // to is counted after the item has been taken out, which is how KeyedList::move
                // counts as well: moving row 0 of a b c to 2 leaves b c and then gives b c a.
                expected.insert(expected.begin() + to, item);
                edited.move(from, to);
                break;
            }
            default: {
                const int row = pick(size);
                // The revision goes up each time, so the replacement is a real change and is not
                // dropped as the same.
                Message changed = message(expected[std::size_t(row)].id, expected[std::size_t(row)].revision + 1);
                expected[std::size_t(row)] = changed;
                edited.replace(row, changed);
                break;
            }
            }
            if (copies.size() < 12) {
                copies.emplace_back(edited, expected);
            } else {
                // Overwrites a random one of the twelve. The list just edited mostly stays among
                // them, so later steps edit old states again and their lines branch.
                copies[std::size_t(pick(12))] = {edited, expected};
            }
            // Looks at every copy and not just the new one, since an edit that leaked into a list
            // sharing its rows would show up there.
            for (const auto& [checked, want] : copies) {
                ASSERT_EQ(describe(checked), describe(want)) << "seed " << seed << " step " << step;
            }
        }
    }
}

} // namespace
