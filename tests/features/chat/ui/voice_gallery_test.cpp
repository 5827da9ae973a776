#include "core/async/run_task.h"
#include "core/theme/text_style.h"
#include "core/ui/shadow_painter.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/voice_message_bubble.h"
#include "features/chat/ui/voice_recorder_button.h"
#include "features/chat/ui/voice_recorder_panel.h"
#include "features/chat/ui/voice_texts.h"
#include "features/media/voice/voice_fakes.h"
#include "features/media/voice/voice_recorder_controller.h"
#include "support/wait_until.h"
#include "voice_ui_fixtures.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// Width of the narrowest window the app allows.
constexpr int kNarrowWindow = 420;

// Speech-like levels: syllables rising and falling.
QByteArray speechLevels(int count, int seed) {
    QByteArray levels;
    for (int i = 0; i < count; ++i) {
        const double envelope = std::abs(std::sin((i + seed) * 0.31)) * 0.75 + std::abs(std::sin((i + seed) * 0.07)) * 0.25;
        levels.append(char(std::clamp(int(envelope * 235 + ((i * 53 + seed) % 17)), 0, 255)));
    }
    return levels;
}

// A recording driven to a state on fake time, for the recording row.
struct Recording : FakeVoiceRecording {
    Recording(VoiceRecordState state, std::chrono::milliseconds length, int readings) {
        runTask(controller->start(state != VoiceRecordState::holding));
        const QByteArray levels = speechLevels(readings, readings);
        for (const char level : levels) {
            recorder->sendAmplitude(quint8(level) / 255.0 * 50 - 50);
        }
        time->advance(length);
        if (state == VoiceRecordState::stopped) {
            runTask(controller->onAppPaused());
        }
    }
};

// The composer row around the recording row: padded as the composer pads it.
QWidget* composerRow(QWidget* panel, QWidget* trailing) {
    auto* row = new QWidget;
    row->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 8, 16, 10);
    layout->setSpacing(0);
    layout->addWidget(panel, 1);
    if (trailing) {
        layout->addWidget(trailing);
    }
    return row;
}

// A message bubble around a voice message, as the message list draws one: its fill,
// corners (7 px at the top on the sender's side), padding and time.
class SampleBubble final : public QWidget {
public:
    SampleBubble(bool mine, VoiceMessageBubble* voice, const QString& time) : m_mine(mine) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(13, 11, 13, 8);
        column->setSpacing(3);
        column->addWidget(voice);
        m_time = time;
        column->addSpacing(13);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ChatColors& chat = ChatColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0, 4, 0, -4);
        QPainterPath path;
        const qreal big = 18;
        const qreal small = 7;
        const qreal topLeft = m_mine ? big : small;
        const qreal topRight = m_mine ? small : big;
        path.moveTo(box.left() + topLeft, box.top());
        path.lineTo(box.right() - topRight, box.top());
        path.quadTo(box.right(), box.top(), box.right(), box.top() + topRight);
        path.lineTo(box.right(), box.bottom() - big);
        path.quadTo(box.right(), box.bottom(), box.right() - big, box.bottom());
        path.lineTo(box.left() + big, box.bottom());
        path.quadTo(box.left(), box.bottom(), box.left(), box.bottom() - big);
        path.lineTo(box.left(), box.top() + topLeft);
        path.quadTo(box.left(), box.top(), box.left() + topLeft, box.top());
        painter.fillPath(path, m_mine ? chat.ownBubble : chat.otherBubble);
        painter.setFont(TextStyle(11, QFont::Medium).font());
        painter.setPen(m_mine ? chat.ownMeta : chat.otherMeta);
        painter.drawText(box.adjusted(13, 0, -13, -8), Qt::AlignRight | Qt::AlignBottom, m_time);
    }

private:
    bool m_mine;
    QString m_time;
};

VoiceMessageBubble* voice(const VoiceBubbleColors& colors, VoiceBubbleState state, bool withActions = true) {
    auto* bubble = new VoiceMessageBubble;
    bubble->setColors(colors);
    bubble->setState(state, withActions ? VoiceBubbleActions{[] {}, [](double) {}, [] {}} : VoiceBubbleActions{});
    return bubble;
}

QWidget* aligned(QWidget* bubble, bool mine) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    if (mine) {
        layout->addStretch(1);
    }
    layout->addWidget(bubble);
    if (!mine) {
        layout->addStretch(1);
    }
    return row;
}

QString fileName(const char* what, bool dark, bool mongolian) {
    return QStringLiteral("%1-%2-%3.png")
        .arg(QString::fromUtf8(what), dark ? QStringLiteral("dark") : QStringLiteral("light"),
             mongolian ? QStringLiteral("mn") : QStringLiteral("en"));
}

} // namespace

TEST(VoiceGallery, TheRecordingRowInBothThemesAndLanguages) {
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            VoiceUiHost host(mongolian, dark ? AppTheme::dark() : AppTheme::light());
            Recording holding(VoiceRecordState::holding, 7400ms, 150);
            Recording locked(VoiceRecordState::locked, 12'300ms, 90);
            Recording stopped(VoiceRecordState::stopped, 83'000ms, 400);
            Recording idle(VoiceRecordState::holding, 0ms, 0);
            runTask(idle.controller->cancel());

            auto* column = new QVBoxLayout(&host.root());
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(1);
            auto* holdingButton = new VoiceRecorderButton(holding.controller.get());
            column->addWidget(composerRow(new VoiceRecorderPanel(holding.controller.get()), holdingButton));
            column->addWidget(composerRow(new VoiceRecorderPanel(locked.controller.get()), nullptr));
            column->addWidget(composerRow(new VoiceRecorderPanel(stopped.controller.get()), nullptr));
            auto* idleRow = new QWidget;
            auto* idleLayout = new QHBoxLayout(idleRow);
            idleLayout->setContentsMargins(16, 8, 16, 10);
            idleLayout->addStretch(1);
            idleLayout->addWidget(new VoiceRecorderButton(idle.controller.get()));
            column->addWidget(idleRow);
            host.root().setFixedWidth(kNarrowWindow);
            host.root().show();
            host.root().resize(kNarrowWindow, host.root().sizeHint().height());
            ASSERT_TRUE(waitUntil([&] { return !holdingButton->isAnimating(); }));

            auto* hint = host.root().findChild<ThemedText*>(QStringLiteral("voiceSlideHint"));
            ASSERT_NE(hint, nullptr);
            EXPECT_EQ(hint->text(), mongolian ? QStringLiteral("‹ Зүүн тийш гүйлгэж цуцлах") : QStringLiteral("‹ Slide left to cancel"));
            const QString name = fileName("voice-recording", dark, mongolian);
            EXPECT_TRUE(host.root().grab().save(screenshotFolder(QStringLiteral("voice")) + QLatin1Char('/') + name)) << name.toStdString();
        }
    }
}

TEST(VoiceGallery, VoiceBubblesPlayingPausedLoadingAndFailed) {
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            const AppTheme& theme = dark ? AppTheme::dark() : AppTheme::light();
            VoiceUiHost host(mongolian, theme);
            QPalette background = host.root().palette();
            background.setColor(QPalette::Window, (dark ? ChatColors::dark() : ChatColors::light()).background);
            host.root().setPalette(background);
            const VoiceBubbleColors others = othersVoiceColors(theme);
            const VoiceBubbleColors own = ownVoiceColors(theme);
            auto* column = new QVBoxLayout(&host.root());
            column->setContentsMargins(0, 12, 0, 12);
            column->setSpacing(2);
            const auto add = [&](bool mine, VoiceMessageBubble* body, const char* time) {
                column->addWidget(aligned(new SampleBubble(mine, body, QString::fromUtf8(time)), mine));
            };
            add(false,
                voice(others, {.id = QStringLiteral("a"), .waveform = speechLevels(64, 3), .durationMs = 14'200,
                               .progress = 0.36, .positionMs = 5100, .playing = true, .speed = 1.5}),
                "12:40");
            add(true,
                voice(own, {.id = QStringLiteral("b"), .waveform = speechLevels(64, 11), .durationMs = 8'600,
                            .progress = 0.62, .positionMs = 5300, .speed = 1.0}),
                "12:41");
            add(false, voice(others, {.id = QStringLiteral("c"), .waveform = speechLevels(64, 21), .durationMs = 63'000}),
                "12:42");
            add(true,
                voice(own, {.id = QStringLiteral("d"), .waveform = speechLevels(64, 30), .durationMs = 3'000,
                            .loading = true, .speed = 1.0}),
                "12:43");
            add(false,
                voice(others, {.id = QStringLiteral("e"), .durationMs = 2'400, .failed = true, .speed = 2.0}),
                "12:44");
            add(true, voice(own, {.id = QStringLiteral("f"), .waveform = speechLevels(64, 40), .durationMs = 4'500}, false),
                "12:45");
            host.root().setFixedWidth(kNarrowWindow);
            host.root().show();
            host.root().resize(kNarrowWindow, host.root().sizeHint().height());
            QApplication::processEvents();

            auto* speed = host.root().findChild<VoicePartButton*>(QStringLiteral("voiceSpeed-a"));
            ASSERT_NE(speed, nullptr);
            EXPECT_EQ(speed->text(), QStringLiteral("1.5×"));
            const QString name = fileName("voice-bubbles", dark, mongolian);
            EXPECT_TRUE(host.root().grab().save(screenshotFolder(QStringLiteral("voice")) + QLatin1Char('/') + name)) << name.toStdString();
        }
    }
}
