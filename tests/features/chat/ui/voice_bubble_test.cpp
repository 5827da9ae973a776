/*
 * Tests voice message bubbles at three levels: a bubble fed its state by hand, the waveform widget
 * alone, and views that follow a player. The bubble tests set a state with recording callbacks,
 * then check what is shown and what taps and keys report back. The view tests click through to a
 * controller running on fake playback handles; moving a handle and emitting its change drives the
 * bubbles in turn. Rebuild and paint counters show that a change touches only the widgets it
 * concerns.
 */
#include "core/async/run_task.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/voice_message_bubble.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/chat/ui/voice_waveform.h"
#include "features/media/voice/voice_player_controller.h"
#include "features/media/voice/voice_fakes.h"
#include "support/wait_until.h"
#include "voice_ui_fixtures.h"

#include <QFontInfo>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// Gives 64 levels that climb by 37 and wrap at 256, so level 6 is 222 and level 7 is 259 - 256 =
// 3. The result is the same on each call, which lets tests compare levels directly.
QByteArray rampWaveform() {
    QByteArray levels;
    for (int i = 0; i < 64; ++i) {
        levels.append(char((i * 37) % 256));
    }
    return levels;
}

struct Recorded {
    int toggles = 0;
    QList<double> seeks;
    int speeds = 0;
};

// The callbacks are matched by position: toggle, seek, speed. They hold a reference, so the
// Recorded must outlive every click and key press sent to the bubble.
VoiceBubbleActions recordingActions(Recorded& recorded) {
    return {[&recorded] { ++recorded.toggles; }, [&recorded](double fraction) { recorded.seeks << fraction; },
            [&recorded] { ++recorded.speeds; }};
}

template <typename T>
T* keyed(QWidget& root, const QString& key) {
    // Searches the whole tree below root by object name. The result is null when no child has both
    // that name and type T, so callers assert before using it.
    return root.findChild<T*>(key);
}

} // namespace

TEST(VoiceBubble, APlayingMessageShowsPauseItsPositionAndItsSpeed) {
    VoiceUiHost host;
    auto* bubble = new VoiceMessageBubble(&host.root());
    bubble->setColors(othersVoiceColors(AppTheme::light()));
    Recorded recorded;
    bubble->setState({.id = QStringLiteral("v1"), .waveform = rampWaveform(), .durationMs = 4000, .progress = 0.3,
                      .positionMs = 1200, .playing = true, .speed = 1.5},
                     recordingActions(recorded));
    host.root().resize(300, 60);
    host.root().show();

    // The bubble keeps its own 240 by 48 size although its parent was made 300 by 60.
    EXPECT_EQ(bubble->size(), QSize(240, 48));
    EXPECT_EQ(bubble->accessibleName(), QStringLiteral("Voice message"));
    auto* play = keyed<VoicePartButton>(host.root(), QStringLiteral("voicePlay-v1"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->face(), VoicePartButton::Face::pause);
    EXPECT_EQ(play->accessibleName(), QStringLiteral("Pause"));
    EXPECT_EQ(play->color(), AppPalette::light().accent);
    auto* time = keyed<ThemedText>(host.root(), QStringLiteral("voiceTime-v1"));
    ASSERT_NE(time, nullptr);
    // While playing, the label shows the position, 1200 ms as 0:01, and not the length, which
    // would be 0:04.
    EXPECT_EQ(time->text(), QStringLiteral("0:01"));
    EXPECT_EQ(QFontInfo(time->font()).family(), QStringLiteral("Manrope"));
    EXPECT_EQ(time->font().pixelSize(), 11);
    auto* speed = keyed<VoicePartButton>(host.root(), QStringLiteral("voiceSpeed-v1"));
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(speed->isVisible());
    EXPECT_EQ(speed->text(), QStringLiteral("1.5×"));
    EXPECT_EQ(speed->accessibleName(), QStringLiteral("Playback speed"));
    auto* wave = keyed<VoiceWaveform>(host.root(), QStringLiteral("voiceWave-v1"));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->height(), 28);
    // The spoken value is the progress in percent, and one step is ten points: 0.3 reads as 30%,
    // with 40% and 20% as its neighbours.
    EXPECT_EQ(wave->valueText(), QStringLiteral("30%"));
    EXPECT_EQ(wave->increasedValueText(), QStringLiteral("40%"));
    EXPECT_EQ(wave->decreasedValueText(), QStringLiteral("20%"));
    EXPECT_FALSE(keyed<QWidget>(host.root(), QStringLiteral("voiceLoading-v1"))->isVisible());

    QTest::mouseClick(play, Qt::LeftButton);
    QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(wave->width() / 2, 14));
    QTest::mouseClick(speed, Qt::LeftButton);
    wave->setFocus();
    // The recording callbacks never feed a new progress back, so the bubble stays at 0.3. Right
    // therefore asks for 0.4, and Left for 0.2 rather than for a return to 0.3.
    QTest::keyClick(wave, Qt::Key_Right);
    QTest::keyClick(wave, Qt::Key_Left);
    EXPECT_EQ(recorded.toggles, 1);
    EXPECT_EQ(recorded.speeds, 1);
    ASSERT_EQ(recorded.seeks.size(), 3);
    // The click lands on a whole pixel, so half the width is only about 0.5; the key steps do not
    // depend on the width and are compared as doubles.
    EXPECT_NEAR(recorded.seeks[0], 0.5, 0.01);
    EXPECT_DOUBLE_EQ(recorded.seeks[1], 0.4);
    EXPECT_DOUBLE_EQ(recorded.seeks[2], 0.2);
}

TEST(VoiceBubble, LoadingFailedRestingAndPendingMessages) {
    for (const bool mongolian : {false, true}) {
        VoiceUiHost host(mongolian);
        auto* bubble = new VoiceMessageBubble(&host.root());
        const VoiceBubbleColors colors = ownVoiceColors(AppTheme::light());
        bubble->setColors(colors);
        host.root().show();
        Recorded recorded;
        const auto label = [&](const char* english, const char* mongol) {
            return QString::fromUtf8(mongolian ? mongol : english);
        };

        // One bubble goes through all the states under the same id, so each setState must also
        // undo what the state before it showed.
        bubble->setState({.id = QStringLiteral("v2"), .durationMs = 4000, .loading = true, .speed = 1.0},
                         recordingActions(recorded));
        auto* loading = keyed<QWidget>(host.root(), QStringLiteral("voiceLoading-v2"));
        ASSERT_NE(loading, nullptr);
        EXPECT_TRUE(loading->isVisible());
        EXPECT_EQ(loading->accessibleName(), label("Loading the voice message", "Дуут мессежийг ачаалж байна"));
        EXPECT_EQ(bubble->loadingRing()->currentColor(), colors.accent);
        EXPECT_FALSE(bubble->playButton()->isVisible());

        bubble->setState({.id = QStringLiteral("v2"), .durationMs = 4000, .failed = true, .speed = 1.0},
                         recordingActions(recorded));
        EXPECT_EQ(bubble->playButton()->face(), VoicePartButton::Face::error);
        EXPECT_EQ(bubble->playButton()->color(), colors.alert);
        EXPECT_EQ(bubble->playButton()->accessibleName(),
                  label("The voice message did not play. Tap to try again",
                        "Дуут мессеж тоглогдсонгүй. Дахин оролдох бол дарна уу"));
        // The error face stays tappable and reports an ordinary toggle, which is how a retry is
        // asked for.
        QTest::mouseClick(bubble->playButton(), Qt::LeftButton);
        EXPECT_EQ(recorded.toggles, 1);

        // At rest: Play, the length, no speed; a message without a waveform is flat.
        bubble->setState({.id = QStringLiteral("v2"), .durationMs = 65'400}, recordingActions(recorded));
        EXPECT_EQ(bubble->playButton()->face(), VoicePartButton::Face::play);
        EXPECT_EQ(bubble->playButton()->accessibleName(), label("Play", "Тоглуулах"));
        EXPECT_EQ(bubble->timeLabel()->text(), QStringLiteral("1:05"));
        EXPECT_FALSE(bubble->speedButton()->isVisible());
        // An empty waveform is replaced by 64 zero levels, so the widget still has a full row of
        // bars to draw.
        EXPECT_EQ(bubble->waveform()->levels(), QByteArray(64, '\0'));
        EXPECT_EQ(bubble->accessibleName(), label("Voice message", "Дуут мессеж"));

        // Pending: nothing to do but look.
        bubble->setState({.id = QStringLiteral("v2"), .waveform = rampWaveform(), .durationMs = 3600}, {});
        EXPECT_FALSE(bubble->playButton()->hasTapAction());
        EXPECT_FALSE(bubble->waveform()->isSeekable());
        // The length is rounded to the nearest second, not cut off: 3600 ms reads 0:04, while the
        // 65'400 ms above reads 1:05.
        EXPECT_EQ(bubble->timeLabel()->text(), QStringLiteral("0:04"));
        QTest::mouseClick(bubble->waveform(), Qt::LeftButton);
        // The bubble had a seek callback until the last setState, so an empty list also proves
        // that the empty actions replaced the earlier ones.
        EXPECT_TRUE(recorded.seeks.isEmpty());
    }
}

TEST(VoiceBubble, TheWaveformRepaintsOnlyWhenWhatItShowsChanges) {
    VoiceUiHost host;
    auto* wave = new VoiceWaveform(&host.root());
    wave->resize(200, 28);
    const QByteArray levels = rampWaveform();
    wave->setLevels(levels);
    wave->setColors(Qt::black, Qt::gray);
    host.root().show();
    ASSERT_TRUE(waitUntil([&] { return wave->paintCount() > 0; }));
    // Paints still queued from showing the window must run before the baseline is taken, or they
    // would be counted against the setters below.
    QApplication::processEvents();
    const int painted = wave->paintCount();
    // All three setters repeat the values already in place, 0 being the progress the widget starts
    // with, so none may schedule a paint.
    wave->setLevels(levels);
    wave->setProgress(0);
    wave->setColors(Qt::black, Qt::gray);
    QApplication::processEvents();
    EXPECT_EQ(wave->paintCount(), painted);
    wave->setProgress(0.5);
    QApplication::processEvents();
    EXPECT_EQ(wave->paintCount(), painted + 1);
}

namespace {

class VoicePlayerViewTest : public ::testing::Test {
protected:
    VoicePlayerViewTest() {
        // The fake player adds its playback handles to this list, which is how the tests reach the
        // one in use. The list is declared before the player, so it is destroyed after it.
        player = fakeVoicePlayer(handles);
        auto* column = new QVBoxLayout(&host.root());
        for (const char* name : {"a", "b", "c"}) {
            auto* view = new VoiceMessagePlayerView(voiceMessage(QString::fromUtf8(name), 4000, rampWaveform()), player.get());
            view->setColors(othersVoiceColors(AppTheme::light()));
            column->addWidget(view);
            views << view;
        }
        host.root().show();
    }

    // Gives the rebuilds of each view since the snapshot, in the order a, b, c. The snapshot needs
    // an entry for each view, as it is indexed without a check.
    QList<int> rebuildsSince(const QList<int>& before) const {
        QList<int> counts;
        for (int i = 0; i < views.size(); ++i) {
            counts << views[i]->rebuildCount() - before[i];
        }
        return counts;
    }
    // Measured against zeros, the differences are the total counts. The three zeros match the
    // three views the constructor makes, so adding a view means adding a zero.
    QList<int> rebuildCounts() const { return rebuildsSince({0, 0, 0}); }

    VoiceUiHost host;
    QList<std::shared_ptr<FakePlaybackHandle>> handles;
    std::unique_ptr<VoicePlayerController> player;
    QList<VoiceMessagePlayerView*> views;
};

} // namespace

TEST_F(VoicePlayerViewTest, PlayingASecondMessageTurnsTheFirstBackToPlayWithoutASpeed) {
    QTest::mouseClick(views[0]->bubble()->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying(); }));
    EXPECT_EQ(views[0]->bubble()->playButton()->face(), VoicePartButton::Face::pause);
    EXPECT_TRUE(views[0]->bubble()->speedButton()->isVisible());
    EXPECT_EQ(views[0]->bubble()->speedButton()->text(), QStringLiteral("1×"));

    QTest::mouseClick(views[0]->bubble()->speedButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return views[0]->bubble()->speedButton()->text() == QStringLiteral("1.5×"); }));

    handles[0]->at = 1000ms;
    // Setting the position alone tells nobody; the signal makes the player read it. The bubble is
    // updated by the time emit returns, with 1000 of 4000 ms giving a progress of 0.25.
    emit handles[0]->changed();
    EXPECT_EQ(views[0]->bubble()->timeLabel()->text(), QStringLiteral("0:01"));
    EXPECT_DOUBLE_EQ(views[0]->bubble()->waveform()->progress(), 0.25);

    QTest::mouseClick(views[1]->bubble()->playButton(), Qt::LeftButton);
    // The media id is checked too, since the first message may still be playing just after the
    // click.
    ASSERT_TRUE(waitUntil([&] { return player->mediaId() == QStringLiteral("v-b") && player->isPlaying(); }));
    EXPECT_EQ(views[0]->bubble()->playButton()->face(), VoicePartButton::Face::play);
    EXPECT_FALSE(views[0]->bubble()->speedButton()->isVisible());
    EXPECT_EQ(views[0]->bubble()->timeLabel()->text(), QStringLiteral("0:04"));
    EXPECT_EQ(views[0]->bubble()->waveform()->progress(), 0);
    EXPECT_EQ(views[1]->bubble()->playButton()->face(), VoicePartButton::Face::pause);
    // The speed belongs to the player, not to a message, so the 1.5× chosen on the first carries
    // over to the second.
    EXPECT_EQ(views[1]->bubble()->speedButton()->text(), QStringLiteral("1.5×"));

    // A tap in the middle of a message at rest plays it from half its length.
    QTest::mouseClick(views[2]->bubble()->waveform(), Qt::LeftButton, {},
                      QPoint(views[2]->bubble()->waveform()->width() / 2, 10));
    ASSERT_TRUE(waitUntil([&] { return player->mediaId() == QStringLiteral("v-c") && player->isPlaying(); }));
    // Half of 4000 ms is 2000; the 40 ms allowed, one percent of the length, absorb the rounding
    // of the click to a pixel.
    EXPECT_NEAR(double(handles.last()->at.count()), 2000, 40);
}

TEST_F(VoicePlayerViewTest, APlayerChangeRebuildsOnlyTheBubblesConcerned) {
    QTest::mouseClick(views[0]->bubble()->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying(); }));

    QList<int> before = rebuildCounts();
    handles[0]->at = 500ms;
    emit handles[0]->changed();
    EXPECT_EQ(rebuildsSince(before), QList<int>({1, 0, 0}));

    // Moving to the second message rebuilds the first and the second only.
    before = rebuildCounts();
    runTask(player->toggle(voiceMessage(QStringLiteral("b"))));
    const QList<int> moved = rebuildsSince(before);
    // Handing over may take several player changes, so the two views concerned need only rebuild
    // at least once, while the third must not rebuild at all.
    EXPECT_GT(moved[0], 0);
    EXPECT_GT(moved[1], 0);
    EXPECT_EQ(moved[2], 0);

    // A view given another player follows that one.
    QList<std::shared_ptr<FakePlaybackHandle>> otherHandles;
    const auto other = fakeVoicePlayer(otherHandles);
    views[2]->setPlayer(other.get());
    // The snapshot is taken after setPlayer, so a rebuild caused by the switch itself is not
    // mistaken for a reaction to the new player.
    before = rebuildCounts();
    runTask(other->toggle(voiceMessage(QStringLiteral("c"))));
    EXPECT_GT(rebuildsSince(before)[2], 0);
    EXPECT_EQ(views[2]->bubble()->playButton()->face(), VoicePartButton::Face::pause);
    before = rebuildCounts();
    runTask(player->stop());
    EXPECT_EQ(rebuildsSince(before)[2], 0);
}
