#include "core/async/run_task.h"
#include "core/ui/app_icon.h"
#include "core/ui/tap_target.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/voice_recorder_button.h"
#include "features/chat/ui/voice_recorder_panel.h"
#include "features/chat/ui/voice_texts.h"
#include "features/chat/ui/voice_waveform.h"
#include "features/media/voice/voice_fakes.h"
#include "features/media/voice/voice_levels.h"
#include "features/media/voice/voice_recorder_controller.h"
#include "support/wait_until.h"
#include "voice_ui_fixtures.h"

#include <QDir>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

class VoiceRecorderWidgetsTest : public ::testing::Test, protected FakeVoiceRecording {
protected:
    VoiceRecorderWidgetsTest() {
        auto* row = new QHBoxLayout(&host.root());
        panel = new VoiceRecorderPanel(controller.get());
        button = new VoiceRecorderButton(controller.get());
        row->addWidget(panel, 1);
        row->addWidget(button);
        host.root().resize(420, 66);
        host.root().show();
    }

    void press() {
        sendMouse(button, QEvent::MouseButtonPress, {24, 24}, Qt::LeftButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return state() == VoiceRecordState::holding; }));
    }
    void moveBy(qreal dx, qreal dy) {
        sendMouse(button, QEvent::MouseMove, {24 + dx, 24 + dy}, Qt::NoButton, Qt::LeftButton);
    }
    void letGo(qreal dx = 0, qreal dy = 0) {
        sendMouse(button, QEvent::MouseButtonRelease, {24 + dx, 24 + dy}, Qt::LeftButton, Qt::NoButton);
    }
    bool outboxEmpty() const { return outboxFiles().isEmpty(); }

    VoiceUiHost host;
    VoiceRecorderPanel* panel = nullptr;
    VoiceRecorderButton* button = nullptr;
};

} // namespace

TEST_F(VoiceRecorderWidgetsTest, HoldingShowsTheHintsAndLettingGoSends) {
    EXPECT_EQ(button->objectName(), QStringLiteral("voiceRecord"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Record a voice message"));
    press();
    ASSERT_TRUE(waitUntil([&] { return !button->isAnimating(); }));
    EXPECT_EQ(button->highlight(), 1.0);
    EXPECT_TRUE(panel->slideHint()->isVisible());
    EXPECT_EQ(panel->slideHint()->text(), QStringLiteral("‹ Slide left to cancel"));
    EXPECT_EQ(QFontInfo(panel->slideHint()->font()).family(), QStringLiteral("Manrope"));
    EXPECT_TRUE(panel->lockHint()->isVisible());
    EXPECT_EQ(panel->lockHint()->accessibleName(), QStringLiteral("Slide up to keep recording hands-free"));
    EXPECT_FALSE(panel->deleteButton()->isVisible());
    EXPECT_FALSE(panel->waveform()->isVisible());
    EXPECT_TRUE(panel->isDotRecording());

    time->advance(7200ms);
    EXPECT_EQ(panel->elapsedLabel()->text(), QStringLiteral("0:07"));
    // Moving less than the thresholds keeps holding.
    moveBy(-119, -79);
    EXPECT_EQ(state(), VoiceRecordState::holding);
    letGo(-119, -79);
    ASSERT_TRUE(waitUntil([&] { return !sent.isEmpty(); }));
    EXPECT_EQ(sent.first().durationMs, 7200);
    EXPECT_EQ(state(), VoiceRecordState::idle);
    ASSERT_TRUE(waitUntil([&] { return !button->isAnimating(); }));
    EXPECT_EQ(button->highlight(), 0.0);
}

TEST_F(VoiceRecorderWidgetsTest, DraggingTheMouseLeftCancelsAndUpLocks) {
    press();
    time->advance(2s);
    moveBy(-120, -10);
    ASSERT_TRUE(waitUntil([&] { return state() == VoiceRecordState::idle && outboxEmpty(); }));
    letGo(-120, -10);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(problems.isEmpty());

    press();
    recorder->sendAmplitude(-10);
    recorder->sendAmplitude(-40);
    moveBy(-30, -80);
    EXPECT_EQ(state(), VoiceRecordState::locked);
    letGo(-30, -80);
    time->settle();
    EXPECT_EQ(state(), VoiceRecordState::locked);
    // Hands-free: Delete and the live waveform in place of the hints.
    EXPECT_TRUE(panel->deleteButton()->isVisible());
    EXPECT_EQ(panel->deleteButton()->accessibleName(), QStringLiteral("Delete"));
    EXPECT_FALSE(panel->slideHint()->isVisible());
    EXPECT_FALSE(panel->lockHint()->isVisible());
    EXPECT_TRUE(panel->waveform()->isVisible());
    EXPECT_EQ(panel->waveform()->levels(), controller->levels());
    QTest::mouseClick(panel->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return state() == VoiceRecordState::idle && outboxEmpty(); }));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(VoiceRecorderWidgetsTest, TheLiveWaveformShowsTheLatestLevelsAndAStoppedOneTheWhole) {
    ASSERT_NO_FATAL_FAILURE(press());
    moveBy(0, -100);
    for (int i = 0; i < 60; ++i) {
        recorder->sendAmplitude(-50.0 + i * 0.8);
    }
    EXPECT_EQ(panel->waveform()->levels(), controller->levels().right(48));
    time->advance(3s);
    runTask(controller->onAppPaused());
    EXPECT_EQ(state(), VoiceRecordState::stopped);
    EXPECT_FALSE(panel->isDotRecording());
    EXPECT_EQ(panel->waveform()->levels(), voiceWaveformBars(controller->levels()));
    EXPECT_EQ(panel->elapsedLabel()->text(), QStringLiteral("0:03"));
}

TEST_F(VoiceRecorderWidgetsTest, TheKeyboardRecordsHandsFreeAndALostWindowCancelsAHeldPress) {
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return state() == VoiceRecordState::locked; }));
    runTask(controller->cancel());

    press();
    button->hide();
    ASSERT_TRUE(waitUntil([&] { return state() == VoiceRecordState::idle && outboxEmpty(); }));
    EXPECT_TRUE(sent.isEmpty());
}

TEST(VoiceTexts, ProblemsAreToldInBothLanguages) {
    const AppLocalizationsEn english;
    const AppLocalizationsMn mongolian;
    EXPECT_EQ(voiceProblemText(english, VoiceProblem::denied),
              QStringLiteral("Allow Ravolin to use the microphone to send voice messages"));
    EXPECT_EQ(voiceProblemText(english, VoiceProblem::tooShort), QStringLiteral("Hold the button to record, let go to send"));
    EXPECT_EQ(voiceProblemText(english, VoiceProblem::lockedTooShort),
              QStringLiteral("Too short to send: record at least a second"));
    EXPECT_EQ(voiceProblemText(english, VoiceProblem::tooBig), QStringLiteral("The voice message is over 2 MB"));
    EXPECT_EQ(voiceProblemText(english, VoiceProblem::failed), QStringLiteral("The voice message was not recorded"));
    EXPECT_EQ(voiceProblemText(mongolian, VoiceProblem::denied),
              QStringLiteral("Дуут мессеж илгээхийн тулд Ravolin-д микрофон ашиглахыг зөвшөөрнө үү"));
    EXPECT_EQ(voiceProblemText(mongolian, VoiceProblem::tooBig), QStringLiteral("Дуут мессеж 2 MB-аас том байна"));
    EXPECT_EQ(VoiceTexts::of(mongolian).slideToCancel, QStringLiteral("‹ Зүүн тийш гүйлгэж цуцлах"));
}
