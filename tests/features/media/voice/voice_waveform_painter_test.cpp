/*
 * Pins the waveform's bar geometry and colours to exact pixels, and the rounding and clamping of
 * the short texts shown beside it.
 */
#include "features/media/voice/voice_labels.h"
#include "features/media/voice/voice_waveform_painter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace ravolin;

TEST(VoiceWaveformPainter, BarsFillTheirSlotsAndNeverVanish) {
    QByteArray levels(64, '\0');
    levels[1] = char(255);
    levels[2] = char(51);
    // The slot is 200 / 64 = 3.125 wide with its bar in the middle, at 1.5625, and the stroke
    // takes 60% of it, 1.875. Level 51 is a fifth of 255, so its bar is 28 / 5 = 5.6 high.
    const QList<QLineF> lines = voiceWaveformLines(levels, QSizeF(200, 28));
    ASSERT_EQ(lines.size(), 64);
    EXPECT_DOUBLE_EQ(lines[0].x1(), 1.5625);
    EXPECT_DOUBLE_EQ(lines[1].x1() - lines[0].x1(), 3.125);
    EXPECT_DOUBLE_EQ(voiceWaveformStrokeWidth(64, 200), 1.875);
    // A silent level is still a 2 px mark in the middle; a full one spans the height.
    EXPECT_EQ(lines[0], QLineF(1.5625, 13, 1.5625, 15));
    EXPECT_EQ(lines[1], QLineF(4.6875, 0, 4.6875, 28));
    EXPECT_DOUBLE_EQ(lines[2].length(), 5.6);
    // The stroke stays between 1 and 4 px: 60% of a 50 px slot would be 30, and of a 0.78 px slot
    // about 0.47.
    EXPECT_DOUBLE_EQ(voiceWaveformStrokeWidth(4, 200), 4);
    EXPECT_DOUBLE_EQ(voiceWaveformStrokeWidth(64, 50), 1);
    EXPECT_TRUE(voiceWaveformLines({}, QSizeF(200, 28)).isEmpty());
}

TEST(VoiceWaveformPainter, BarsUpToTheProgressTakeThePlayedColour) {
    QImage image(80, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Four full bars 20 px apart; half played: the first two (middles at 0.125 and 0.375).
    paintVoiceWaveform(painter, QByteArray(4, char(255)), QSizeF(80, 20), 0.5, Qt::red, Qt::blue);
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(70, 10), QColor(Qt::blue));
    // The 4 px strokes cover 8 to 12 and 28 to 32, so x = 20 lies in the gap.
    EXPECT_EQ(image.pixelColor(20, 10), QColor(Qt::white));
}

TEST(VoiceLabels, ClockPercentAndSpeedTexts) {
    EXPECT_EQ(formatVoiceClock(7), QStringLiteral("0:07"));
    EXPECT_EQ(formatVoiceClock(299), QStringLiteral("4:59"));
    EXPECT_EQ(formatVoiceClock(300), QStringLiteral("5:00"));
    // Takes milliseconds and rounds to the nearest second, while formatVoiceClock takes whole
    // seconds.
    EXPECT_EQ(voiceTimeText(1499), QStringLiteral("0:01"));
    EXPECT_EQ(voiceTimeText(1500), QStringLiteral("0:02"));
    EXPECT_EQ(voiceTimeText(65'400), QStringLiteral("1:05"));
    EXPECT_EQ(percentLabel(0.456), QStringLiteral("46%"));
    EXPECT_EQ(percentLabel(1.3), QStringLiteral("100%"));
    EXPECT_EQ(percentLabel(-0.1), QStringLiteral("0%"));
    EXPECT_EQ(speedLabel(1.0), QStringLiteral("1×"));
    EXPECT_EQ(speedLabel(1.5), QStringLiteral("1.5×"));
    EXPECT_EQ(speedLabel(2.0), QStringLiteral("2×"));
}
