#include "features/media/voice/voice_levels.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace ravolin;

namespace {

QByteArray levelsOf(std::initializer_list<int> values) {
    QByteArray levels;
    for (const int value : values) {
        levels.append(char(value));
    }
    return levels;
}

QList<int> barsOf(const QByteArray& levels) {
    QList<int> bars;
    for (const char bar : voiceWaveformBars(levels)) {
        bars << quint8(bar);
    }
    return bars;
}

} // namespace

TEST(VoiceLevels, DecibelsMapLinearlyFromMinusFiftyToZero) {
    const struct {
        double decibels;
        int level;
    } cases[] = {
        {-50, 0}, {-80, 0}, {-std::numeric_limits<double>::infinity(), 0}, {std::nan(""), 0},
        {0, 255}, {6, 255},  {-25, 128}, {-10, 204}, {-49.9, 1},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(levelFromDecibels(item.decibels), item.level) << item.decibels;
    }
}

TEST(VoiceLevels, WaveformBarsTakeTheLoudestLevelOfEachRun) {
    // Two levels: each feeds half the bars.
    QList<int> expected(32, 10);
    expected += QList<int>(32, 200);
    EXPECT_EQ(barsOf(levelsOf({10, 200})), expected);

    // Fewer than two levels give silence.
    EXPECT_EQ(barsOf({}), QList<int>(64, 0));
    EXPECT_EQ(barsOf(levelsOf({255})), QList<int>(64, 0));

    // 128 levels: the maximum of each pair, also above 127 (levels are unsigned).
    QByteArray pairs;
    QList<int> maxima;
    for (int i = 0; i < 64; ++i) {
        const int a = (i * 37) % 256;
        const int b = (i * 91 + 50) % 256;
        pairs.append(char(a)).append(char(b));
        maxima << std::max(a, b);
    }
    EXPECT_EQ(barsOf(pairs), maxima);

    // Three levels: runs of one level at least, so every level shows.
    const QList<int> three = barsOf(levelsOf({1, 2, 3}));
    EXPECT_EQ(three.count(1), 22);
    EXPECT_EQ(three.count(2), 21);
    EXPECT_EQ(three.count(3), 21);
}
