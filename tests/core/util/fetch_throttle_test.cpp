/*
 * Checks that FetchThrottle lets a key through once per interval and keeps its memory of keys
 * bounded. The current moment is passed in with each call, so the tests step through time with
 * plain offsets from a fixed start. A pass is remembered with its moment, and that moment decides
 * both when the key may go again and which keys are forgotten first.
 */
#include "core/util/fetch_throttle.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

QString key(int n) {
    return QStringLiteral("msg-%1").arg(n);
}

TEST(FetchThrottle, LetsOneFetchPerKeyThroughPerInterval) {
    FetchThrottle throttle(300s);
    struct Step {
        const char* what;
        int key;
        qint64 atSeconds;
        bool passes;
    };
    // The steps share one throttle, so their order matters. The refusal at 299 s does not restart
    // the interval: 300 s is counted from the pass at 0. That new pass then holds back 301 s.
    const Step steps[] = {
        {"first ask", 1, 0, true},
        {"same key at once", 1, 0, false},
        {"another key", 2, 1, true},
        {"same key just inside the interval", 1, 299, false},
        {"same key once the interval is over", 1, 300, true},
        {"held back again from the new pass", 1, 301, false},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(throttle.pass(key(step.key), kStart.addSecs(step.atSeconds)), step.passes) << step.what;
    }
}

TEST(FetchThrottle, RemembersAtMostItsBoundAndTheOldestGoFirst) {
    FetchThrottle throttle(300s, 4);
    // Six keys against a bound of four, one second apart, so keys 1 and 2 have to go.
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(throttle.pass(key(n), kStart.addSecs(n)));
    }
    EXPECT_EQ(throttle.size(), 4);
    EXPECT_FALSE(throttle.remembers(key(1)));
    EXPECT_FALSE(throttle.remembers(key(2)));
    for (int n = 3; n <= 6; ++n) {
        EXPECT_TRUE(throttle.remembers(key(n))) << n;
        EXPECT_FALSE(throttle.pass(key(n), kStart.addSecs(10))) << n;
    }
    // A forgotten key may fetch again at once.
    EXPECT_TRUE(throttle.pass(key(1), kStart.addSecs(10)));
}

TEST(FetchThrottle, ForgetsKeysWhoseIntervalIsOverBeforeRecentOnes) {
    FetchThrottle throttle(300s, 4);
    throttle.pass(key(1), kStart);
    throttle.pass(key(2), kStart);
    throttle.pass(key(3), kStart.addSecs(400));
    throttle.pass(key(4), kStart.addSecs(401));
    // Key 5 arrives at 402 s with the bound reached. Keys 1 and 2 are past their 300 s and both
    // go, leaving 3, 4 and 5; dropping just the oldest would leave four.
    ASSERT_TRUE(throttle.pass(key(5), kStart.addSecs(402)));
    EXPECT_EQ(throttle.size(), 3);
    for (int n = 3; n <= 5; ++n) {
        EXPECT_TRUE(throttle.remembers(key(n))) << n;
    }
}

TEST(FetchThrottle, HasABoundForTheLongestHistory) {
    FetchThrottle throttle(300s);
    // One millisecond between keys gives them a clear order of age, so the last one must be kept
    // and the first forgotten.
    for (int n = 0; n < 5 * FetchThrottle::kMaxKeys; ++n) {
        throttle.pass(key(n), kStart.addMSecs(n));
    }
    EXPECT_EQ(throttle.size(), FetchThrottle::kMaxKeys);
    EXPECT_TRUE(throttle.remembers(key(5 * FetchThrottle::kMaxKeys - 1)));
    EXPECT_FALSE(throttle.remembers(key(0)));
}

} // namespace
