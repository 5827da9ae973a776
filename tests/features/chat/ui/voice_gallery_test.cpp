/*
 * Takes screenshots of a chat room with voice messages while one plays, while it is paused, while
 * a recording is held and once it is locked, in light and dark and in English and Mongolian. The
 * fixture swaps in a fake recorder, fake playback handles and a temporary recordings folder, so
 * positions, loudness and time are set by the test. The conversation is stored once, and each look
 * then opens its own window on it. Widget states are checked before most shots, so a picture is
 * not taken of the wrong moment.
 */
#include "chat_screen_fixture.h"

#include "core/ui/themed_text.h"
#include "features/chat/ui/chat_room_voice.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/chat/ui/voice_recorder_button.h"
#include "features/chat/ui/voice_recorder_panel.h"
#include "features/media/voice/voice_fakes.h"
#include "features/media/voice/voice_media_library.h"
#include "voice_ui_fixtures.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// Speech-like levels: syllables rising and falling.
QByteArray speechLevels(int count, int seed) {
    QByteArray levels;
    for (int i = 0; i < count; ++i) {
        // The weights add up to 1, so the envelope stays within 0 to 1 and the sum reaches at most
        // 235 + 16 = 251; the clamp is only a guard. For i = 0 and seed 5 the envelope is about
        // 0.836, which gives 196 + 5 = 201.
        const double envelope = std::abs(std::sin((i + seed) * 0.31)) * 0.75 + std::abs(std::sin((i + seed) * 0.07)) * 0.25;
        levels.append(char(std::clamp(int(envelope * 235 + ((i * 53 + seed) % 17)), 0, 255)));
    }
    return levels;
}

// The chat room with a conversation of voice messages, recording with a fake recorder and
// playing with fake players, in every theme and language.
class VoiceGallery : public ChatScreenFixture {
protected:
    VoiceGallery() {
        // The members used here have their initializers run before this body, so the recorder and
        // the folder already exist.
        extraOverrides = {
            audioRecorderServiceProvider.overrideWithValue(servicesOver(recorder)),
            audioPlaybackHandleProvider.overrideWithValue(fakeHandles(handles)),
            outboxDirectoryProvider.overrideWithValue(fixedFolderGetter(recordings.path())),
        };
    }

    // Without voiceMs the result is a plain text message. Messages lie a minute apart and end
    // before now: seq 1 is 540 seconds old and seq 5 is 300. Ids derive from seq, so a seq must
    // not be used twice in a room.
    ChatMessage message(qint64 seq, qint64 senderId, std::optional<qint64> voiceMs, const QString& text = {}) {
        ChatMessage made;
        made.id = QStringLiteral("m%1").arg(seq);
        made.clientId = QStringLiteral("c%1").arg(seq);
        made.roomId = directRoom;
        made.seq = seq;
        made.senderId = senderId;
        made.text = text;
        made.createdAt = Timestamp::fromDateTime(time->now().addSecs(-600 + 60 * seq));
        if (voiceMs) {
            ChatMedia voice;
            voice.id = QStringLiteral("v%1").arg(seq);
            voice.kind = ChatMediaKind::audio;
            voice.mime = QStringLiteral("audio/mp4");
            voice.url = QStringLiteral("https://media.example/v%1.m4a").arg(seq);
            voice.expiresAt = Timestamp::fromDateTime(time->now().addDays(1));
            voice.durationMs = voiceMs;
            // The seed depends on seq, so the messages get different waveforms, yet the same ones
            // on each run.
            voice.waveform = speechLevels(64, int(seq) * 7);
            made.media = {voice};
        }
        return made;
    }

    // A conversation with voice messages both ways, stored before the room opens.
    void storeConversation() {
        runTask(store->storeServerMessages(
            directRoom, {message(1, peer.id, std::nullopt, QStringLiteral("Can you tell me the way to the trailhead?")),
                         message(2, me.id, 42'000), message(3, peer.id, std::nullopt, QStringLiteral("Thanks! One more thing")),
                         message(4, peer.id, 14'200), message(5, me.id, 7'000)}));
    }

    QString shot(const char* what, const Look& look) {
        // Theme and language are part of the name, as in voice-room-paused-dark-mn, so the four
        // looks do not overwrite one another.
        return screenshot(QStringLiteral("voice-%1-%2-%3")
                              .arg(QString::fromUtf8(what), look.dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                   look.mongolian ? QStringLiteral("mn") : QStringLiteral("en")));
    }

    QTemporaryDir recordings;
    // Shares the fixture's clock, which the base class has set up by now; advancing that clock is
    // what lengthens a recording.
    std::shared_ptr<FakeAudioRecorder> recorder = std::make_shared<FakeAudioRecorder>(time);
    QList<std::shared_ptr<FakePlaybackHandle>> handles;
};

} // namespace

TEST_F(VoiceGallery, TheRoomPlayingPausedAndRecordingInBothThemesAndLanguages) {
    connectAndSync();
    storeConversation();
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(dark).arg(mongolian).toStdString());
            const Look look{QSize(720, 640), mongolian, dark};
            openWindow(look);
            ChatRoomScreen& screen = *openRoom(directRoom);
            VoicePlayerController& player = screen.voice()->player();

            // The peer's message plays at 1.5×, a third of the way in.
            const ChatMessage playing = screen.messages()[3];
            runTask(player.toggle(playing));
            // One step leads from 1× to 1.5×. This relies on each window's player starting at 1×
            // again, whatever the round before had chosen.
            runTask(player.cycleSpeed());
            // The list keeps the handles of earlier rounds, so the current one is the last, not
            // the first.
            handles.last()->length = 14'200ms;
            handles.last()->at = 5'100ms;
            emit handles.last()->changed();
            settle();
            VoiceMessagePlayerView* view = screen.messageList()->voiceViewOf(playing.clientId);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->bubble()->playButton()->face(), VoicePartButton::Face::pause);
            EXPECT_EQ(view->bubble()->timeLabel()->text(), QStringLiteral("0:05"));
            EXPECT_EQ(view->bubble()->speedButton()->text(), QStringLiteral("1.5×"));
            EXPECT_FALSE(screen.messageList()->voiceViewOf(screen.messages()[1].clientId)->bubble()->speedButton()->isVisible());
            shot("room-playing", look);

            runTask(player.toggle(playing));
            settle();
            EXPECT_EQ(view->bubble()->playButton()->face(), VoicePartButton::Face::play);
            shot("room-paused", look);

            // Held: the recording row with its hints, the record button grown.
            auto* button = shown<VoiceRecorderButton>(QStringLiteral("voiceRecord"));
            ASSERT_NE(button, nullptr);
            // There is no matching release: the button stays held through the next shot until the
            // move further down locks the recording.
            sendMouse(button, QEvent::MouseButtonPress, QPointF(24, 24), Qt::LeftButton, Qt::LeftButton);
            settle();
            for (const char level : speechLevels(150, 5)) {
                // Maps a level of 0 to 255 onto an amplitude of -50 to 0, so 201 becomes about
                // -10.6. The cast to quint8 matters because char may be signed, and levels above
                // 127 would turn negative.
                recorder->sendAmplitude(quint8(level) / 255.0 * 50 - 50);
            }
            time->advance(7'400ms);
            // The shot has to wait until the button has finished growing, or its size in the
            // picture would vary from run to run.
            ASSERT_TRUE(waitUntil([&] { return !button->isAnimating(); }));
            auto* hint = shown<ThemedText>(QStringLiteral("voiceSlideHint"));
            ASSERT_NE(hint, nullptr);
            EXPECT_EQ(hint->text(), mongolian ? QStringLiteral("‹ Зүүн тийш гүйлгэж цуцлах") : QStringLiteral("‹ Slide left to cancel"));
            shot("recording-held", look);

            // Hands-free: Delete, the live waveform and Send.
            sendMouse(button, QEvent::MouseMove, QPointF(24, -70), Qt::NoButton, Qt::LeftButton);
            // The pointer moves from y = 24 to y = -70, 94 pixels up with x unchanged, so this
            // counts as a slide to lock and not as the slide left that cancels.
            settle();
            EXPECT_EQ(screen.voice()->recorder().state(), VoiceRecordState::locked);
            EXPECT_NE(shown(QStringLiteral("voiceDelete")), nullptr);
            EXPECT_NE(shown(QStringLiteral("send")), nullptr);
            shot("recording-locked", look);
            // A locked recording goes on without the pointer, so it is ended here before the next
            // look opens its window.
            runTask(screen.voice()->recorder().cancel());
            settle();
        }
    }
}
