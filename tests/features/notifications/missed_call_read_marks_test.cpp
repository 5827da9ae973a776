/*
 * Checks which missed calls count as read, in memory and after a restart: the ids marked one by
 * one and the time up to which all are read. marks() works on the first container, whose store
 * writes to a settings file; reread() waits for the pending writes and reads that file through a
 * new store and container, so what it returns comes from disk.
 */
#include "core/async/run_task.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_container.h"
#include "features/notifications/missed_call_read_marks.h"
#include "support/wait_until.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace ravolin::test {
namespace {

// The read marks over a real settings file, which a second container reads as the next
// start of the app does.
class MissedCallReadMarksTest : public ::testing::Test {
protected:
    // Pending writes have to end before the members go, as the temporary folder is removed with
    // them.
    ~MissedCallReadMarksTest() override { finishWorkerJobs(); }

    std::shared_ptr<KeyValueStore> open() { return std::make_shared<KeyValueStore>(dir.filePath(u"preferences.json"_s)); }
    std::unique_ptr<ProviderContainer> containerOver(std::shared_ptr<KeyValueStore> store) {
        return std::make_unique<ProviderContainer>(std::vector<Override>{sharedPreferencesProvider.overrideWithValue(std::move(store))});
    }
    MissedCallReadMarks& marks() { return container->read(missedCallReadMarksProvider.notifier()); }
    // The marks as the next start of the app reads them from the file.
    MissedCallReadState reread() {
        finishWorkerJobs();
        return containerOver(open())->read(missedCallReadMarksProvider);
    }

    QTemporaryDir dir;
    std::shared_ptr<KeyValueStore> store = open();
    std::unique_ptr<ProviderContainer> container = containerOver(store);
};

TEST_F(MissedCallReadMarksTest, KeepsTheLastTwoHundredTextIdsInTheOrderTheyWereMarked) {
    QStringList marked;
    // Counting down makes the order of marking differ from the order of the numbers, so a list
    // kept sorted would fail. At 200 ids nothing is dropped yet; call_201 then pushes out
    // call_200, the first one marked.
    for (int i = 200; i >= 1; --i) {
        marked << u"call_"_s + QString::number(i);
        runTask(marks().markRead(marked.last()));
    }
    EXPECT_EQ(reread().readIds, marked);

    runTask(marks().markRead(u"call_201"_s));
    marked.removeFirst();
    marked << u"call_201"_s;
    EXPECT_EQ(container->read(missedCallReadMarksProvider).readIds, marked);
    EXPECT_EQ(reread().readIds, marked) << "the earliest mark went";
}

TEST_F(MissedCallReadMarksTest, AnIdMarkedAlreadyStoresNothing) {
    runTask(marks().markRead(u"call_a"_s));
    runTask(marks().markRead(u"call_b"_s));
    // The planted value goes in behind the marks' back. Had marking call_a again written the list,
    // call_a and call_b would stand in its place.
    runTask(store->setValue(MissedCallReadMarks::kReadKey, QJsonArray{u"planted"_s}));
    runTask(marks().markRead(u"call_a"_s));
    EXPECT_EQ(store->value(MissedCallReadMarks::kReadKey), QJsonArray{u"planted"_s});
    EXPECT_EQ(container->read(missedCallReadMarksProvider).readIds, (QStringList{u"call_a"_s, u"call_b"_s}));
}

TEST_F(MissedCallReadMarksTest, MarkingAllReadKeepsTheTimeToTheMicrosecondAndDropsTheSingleMarks) {
    runTask(marks().markRead(u"call_a"_s));
    const Timestamp at = *Timestamp::parse(QStringView(u"2026-01-01T09:30:00.123456Z"));
    runTask(marks().markAllRead(at));
    EXPECT_EQ(store->getString(MissedCallReadMarks::kAllReadAtKey), u"2026-01-01T09:30:00.123456Z"_s);
    EXPECT_FALSE(store->contains(MissedCallReadMarks::kReadKey));
    const MissedCallReadState next = reread();
    EXPECT_EQ(next.allReadAt, at);
    // One microsecond later must not compare equal, so the check above can't pass on a comparison
    // that drops the last digits.
    EXPECT_NE(next.allReadAt, Timestamp::fromMicros(at.micros() + 1));
    EXPECT_TRUE(next.readIds.isEmpty());

    runTask(marks().clear());
    EXPECT_EQ(reread(), MissedCallReadState{});
}

TEST_F(MissedCallReadMarksTest, StoredValuesOfAnotherFormAreLeftOut) {
    // Entries that aren't text are skipped one by one and the rest keep their order; a time that
    // can't be parsed counts as none.
    runTask(store->setValue(MissedCallReadMarks::kReadKey, QJsonArray{u"call_a"_s, 42, QJsonValue::Null, u"call_b"_s}));
    runTask(store->setString(MissedCallReadMarks::kAllReadAtKey, u"yesterday"_s));
    const MissedCallReadState read = reread();
    EXPECT_EQ(read.readIds, (QStringList{u"call_a"_s, u"call_b"_s}));
    EXPECT_EQ(read.allReadAt, std::nullopt);
}

} // namespace
} // namespace ravolin::test
