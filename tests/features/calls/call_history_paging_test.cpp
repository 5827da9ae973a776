// The calls tab's paging over the history, with pages the test hands over when it wants:
// when it asks, for what, and which answers it keeps.
#include "core/async/completer.h"
#include "core/async/detach.h"
#include "core/net/api_error.h"
#include "features/calls/call_history_paging.h"
#include "support/fake_time.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Drives CallHistoryPaging through a load function that records the request and leaves its answer
// to the test. A test calls load() or setMissedOnly(), looks at requests to see what was asked,
// then settles an answer by its index with answer() or fail() and reads state(). Because the
// answers are held back, they can arrive late or out of order, which is how the tests tell a kept
// page from a dropped one.
CallLogEntry entry(const QString& id) {
    DirectCallLogEntry made;
    made.call.id = id;
    made.peer = CallPeer::ofUserId(2);
    return made;
}

// A page of count entries named prefix + 1, prefix + 2, ...
QList<CallLogEntry> page(const QString& prefix, int count) {
    QList<CallLogEntry> entries;
    for (int i = 1; i <= count; ++i) {
        entries << entry(prefix + QString::number(i));
    }
    return entries;
}

QStringList idsOf(const QList<CallLogEntry>& entries) {
    QStringList ids;
    for (const CallLogEntry& e : entries) {
        ids << callLogEntryId(e);
    }
    return ids;
}

class CallHistoryPagingTest : public ::testing::Test {
protected:
    struct Request {
        bool missedOnly = false;
        std::optional<QString> before;
        // Still open when recorded: the paging waits on its future until answer() or fail()
        // completes it.
        Completer<QList<CallLogEntry>> answer;
    };

    CallHistoryPagingTest() {
        // The default member initializers run before this body, so paging already exists here.
        QObject::connect(paging.get(), &CallHistoryPaging::refreshFailed, [this](const std::exception_ptr&) { ++refreshFailures; });
    }

    void load(bool reset, bool retry = false) {
        // The load is detached, not awaited, since it cannot end before the test answers. Settling
        // lets it run up to its request, so requests is filled when load() returns.
        detach(paging->loadHistory(reset, retry), u"test: load"_s);
        time.settle();
    }
    void answer(int index, QList<CallLogEntry> entries) {
        requests[index].answer.complete(std::move(entries));
        time.settle();
    }
    void fail(int index) {
        requests[index].answer.completeError(std::make_exception_ptr(ApiError(ApiErrorKind::network, 0, std::nullopt, std::nullopt)));
        time.settle();
    }
    const CallHistoryPaging::State& state() const { return paging->state(); }

    FakeTime time;
    LogCapture log;
    QList<Request> requests;
    int refreshFailures = 0;
    // Declared after requests, which its loader writes to, so it is also destroyed before it. The
    // loader is a plain function, not a coroutine: it notes the request and returns the task that
    // waits for the answer.
    std::unique_ptr<CallHistoryPaging> paging =
        std::make_unique<CallHistoryPaging>([this](bool missedOnly, std::optional<QString> before) -> QCoro::Task<QList<CallLogEntry>> {
            requests.append(Request{missedOnly, before, {}});
            return requests.last().answer.future().wait();
        });
};

TEST_F(CallHistoryPagingTest, AFullPageAsksForTheNextBeforeItsLastEntryAndAShortOneEndsPaging) {
    load(true);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].before, std::nullopt);
    EXPECT_TRUE(state().loading);
    answer(0, page(u"a"_s, 50));
    EXPECT_TRUE(state().hasMore);
    EXPECT_FALSE(state().loading);

    load(false);
    // Comes while request 1 is still open and must not ask again.
    load(false);
    ASSERT_EQ(requests.size(), 2) << "one next page at a time";
    EXPECT_EQ(requests[1].before, u"a50"_s);
    answer(1, page(u"b"_s, 49));
    // 50 rows of a and 49 of b: a next page is appended, not put in their place.
    EXPECT_EQ(state().entries.size(), 99);
    EXPECT_FALSE(state().hasMore);
    load(false);
    EXPECT_EQ(requests.size(), 2) << "a page of 49 ends the paging";
}

TEST_F(CallHistoryPagingTest, SwitchingToMissedDropsThePageOfAllOnItsWay) {
    load(true);
    answer(0, page(u"a"_s, 50));
    // Leaves request 1 open, so its answer comes in after the filter has changed.
    load(false);
    detach(paging->setMissedOnly(true), u"test: filter"_s);
    time.settle();
    EXPECT_TRUE(state().entries.isEmpty());
    EXPECT_FALSE(state().hasMore);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[2].missedOnly);
    EXPECT_EQ(requests[2].before, std::nullopt);

    answer(1, page(u"all-next-"_s, 50));
    EXPECT_TRUE(state().entries.isEmpty()) << "the next page of all is dropped";
    EXPECT_TRUE(state().loading);
    answer(2, page(u"missed-"_s, 2));
    EXPECT_EQ(idsOf(state().entries), (QStringList{u"missed-1"_s, u"missed-2"_s}));

    detach(paging->setMissedOnly(true), u"test: filter"_s);
    time.settle();
    EXPECT_EQ(requests.size(), 3) << "the same choice loads nothing";
}

TEST_F(CallHistoryPagingTest, TheNewestResetWins) {
    load(true);
    load(true);
    // Answers the second reset first; the older answer then arrives last and must not replace it.
    answer(1, page(u"new"_s, 1));
    answer(0, page(u"old"_s, 1));
    EXPECT_EQ(idsOf(state().entries), QStringList{u"new1"_s});
    EXPECT_FALSE(state().loading);
}

TEST_F(CallHistoryPagingTest, AFailedRefreshKeepsTheRowsAndTellsOverNoneItIsTheError) {
    load(true);
    fail(0);
    EXPECT_TRUE(state().error);
    EXPECT_EQ(refreshFailures, 0) << "no snack bar over the error view";
    EXPECT_TRUE(log.contains(u"calls: history not loaded (ApiError)"_s)) << log.joined().toStdString();

    load(true);
    EXPECT_FALSE(state().error) << "a reset clears the error as it starts";
    answer(1, page(u"a"_s, 3));
    // Three rows are showing now, so the failure of request 2 goes out as refreshFailed and
    // state().error stays clear.
    load(true);
    fail(2);
    EXPECT_EQ(state().entries.size(), 3);
    EXPECT_FALSE(state().error);
    EXPECT_EQ(refreshFailures, 1);
}

TEST_F(CallHistoryPagingTest, AFailedNextPageWaitsForItsRetry) {
    load(true);
    answer(0, page(u"a"_s, 50));
    load(false);
    fail(1);
    EXPECT_TRUE(state().loadMoreFailed);
    EXPECT_EQ(refreshFailures, 0);
    load(false);
    EXPECT_EQ(requests.size(), 2) << "scrolling alone does not retry";
    load(false, true);
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(state().loadMoreFailed);
    // The failed page added no rows, so the cursor is still the last row of the first page.
    EXPECT_EQ(requests[2].before, u"a50"_s);
    answer(2, page(u"b"_s, 10));
    EXPECT_EQ(state().entries.size(), 60);
}

} // namespace
} // namespace ravolin::test
