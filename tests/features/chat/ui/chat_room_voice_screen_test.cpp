/*
 * Drives voice recording in a chat room with real mouse events, from the press on the record
 * button to the message the server confirms and its playback. Each test opens the direct room
 * first, then presses, drags and releases on widgets found by key, and checks both what is shown
 * and the recorder and player states behind it. The recorder and the window share one fake clock,
 * so durations are exact, while whatever has to reach the test backend is polled with waitFor.
 */
#include "chat_screen_fixture.h"

#include "core/ui/app_lifecycle.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/chat_room_voice.h"
#include "features/chat/ui/composer_field.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/chat/ui/voice_recorder_panel.h"
#include "features/media/voice/voice_attachment.h"
#include "features/media/voice/voice_fakes.h"
#include "features/media/voice/voice_media_library.h"
#include "voice_ui_fixtures.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// The chat room over the real repository and test backend, recording with a recorder that
// writes the files a real one would on fake time, and playing with fake players.
class ChatRoomVoiceScreenTest : public ChatScreenFixture {
protected:
    // Filling the list is enough here: openWindow copies it into the scope later, so it must be
    // complete before openDirectRoom runs. The members used are declared further down, but their
    // initializers run before this body.
    ChatRoomVoiceScreenTest() {
        extraOverrides = {
            audioRecorderServiceProvider.overrideWithValue(servicesOver(recorder)),
            audioPlaybackHandleProvider.overrideWithValue(fakeHandles(handles)),
            appLifecycleProvider.overrideWithValue(lifecycle),
            outboxDirectoryProvider.overrideWithValue(fixedFolderGetter(outbox())),
        };
    }

    // The question is stored before the sync so that the room opens with a message to answer. The
    // window comes before the room because openWindow sets the root and column the room is added
    // to.
    ChatRoomScreen& openDirectRoom() {
        backend.chatRooms().addMessage(directRoom, peer.id, QStringLiteral("Where are you?"), QStringLiteral("question"));
        connectAndSync();
        openWindow();
        return *openRoom(directRoom);
    }

    // Null means that no visible widget has the key, so the tests use it to check that a button is
    // not offered.
    QWidget* recordButton() { return shown(QStringLiteral("voiceRecord")); }
    QWidget* sendButton() { return shown(QStringLiteral("send")); }

    // The press point (24, 24) is in the button's own coordinates; dragBy and release count their
    // offsets from it.
    void press() {
        QWidget* button = recordButton();
        ASSERT_NE(button, nullptr);
        sendMouse(button, QEvent::MouseButtonPress, QPointF(24, 24), Qt::LeftButton, Qt::LeftButton);
        settle();
    }
    // The offset starts at the press point, not at the last move: (-30, -80) arrives as (-6, -56),
    // outside the button. A move is caused by no button, so the left one appears only among those
    // held.
    void dragBy(QPointF offset) {
        sendMouse(recordButton(), QEvent::MouseMove, QPointF(24, 24) + offset, Qt::NoButton, Qt::LeftButton);
        settle();
    }
    // The button is looked up again by its key, so this fits only a recording that is still held;
    // once locked, the button is gone.
    void release(QPointF offset = {}) {
        sendMouse(recordButton(), QEvent::MouseButtonRelease, QPointF(24, 24) + offset, Qt::LeftButton, Qt::NoButton);
        settle();
    }

    // The voice message of mine that the server confirmed.
    std::optional<ChatMessage> sentVoice(const ChatRoomScreen& screen) {
        // The sender check leaves out the peer's messages, and the status check leaves out my copy
        // that is still on its way, so polling this shows when the server has answered.
        for (const ChatMessage& message : screen.messages()) {
            if (message.senderId == me.id && message.status == MessageStatus::sent && voiceAttachmentOf(message)) {
                return message;
            }
        }
        return std::nullopt;
    }

    // Built on the fixture's clock, so time->advance lengthens the recording and moves the
    // window's timers together.
    std::shared_ptr<FakeAudioRecorder> recorder = std::make_shared<FakeAudioRecorder>(time);
    QList<std::shared_ptr<FakePlaybackHandle>> handles;
    // The scope gets this same object, so a state reported here reaches the room as a change of
    // the app would.
    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
};

} // namespace

TEST_F(ChatRoomVoiceScreenTest, TheRecordButtonTakesSendsPlaceForAnEmptyTextWhileNoCallIsActive) {
    ChatRoomScreen& screen = openDirectRoom();
    EXPECT_NE(recordButton(), nullptr);
    EXPECT_EQ(sendButton(), nullptr);

    screen.composer()->setValue(QStringLiteral("On my way"), -1);
    settle();
    EXPECT_EQ(recordButton(), nullptr);
    EXPECT_NE(sendButton(), nullptr);
    // Only spaces count as nothing to send.
    screen.composer()->setValue(QStringLiteral("   "), -1);
    settle();
    EXPECT_NE(recordButton(), nullptr);
    EXPECT_EQ(sendButton(), nullptr);

    // The field still holds only spaces, so the call flag alone decides here: Send returns
    // although there is nothing to send. Clearing the flag must bring the record button back.
    scope->container().read(callActiveProvider.notifier()).setState(true);
    settle();
    EXPECT_EQ(recordButton(), nullptr);
    EXPECT_NE(sendButton(), nullptr);
    scope->container().read(callActiveProvider.notifier()).setState(false);
    settle();
    EXPECT_NE(recordButton(), nullptr);
}

TEST_F(ChatRoomVoiceScreenTest, AHeldRecordingGoesOutAsAnAnswerAndPlaysFromItsBubble) {
    ChatRoomScreen& screen = openDirectRoom();
    // The peer's question is the room's only message, so it is the one whose text the quote is
    // checked against below.
    screen.startReply(screen.messages().first());
    settle();

    press();
    ASSERT_EQ(screen.voice()->recorder().state(), VoiceRecordState::holding);
    // The recording row takes the field's place while the press lasts.
    auto* row = shown<VoiceRecorderPanel>(QStringLiteral("voiceRecording"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(shown(QStringLiteral("messageField")), nullptr);
    // The label counts whole seconds and drops the rest, 2300 ms giving 0:02, while the sent
    // message keeps the full 2300 ms.
    time->advance(2300ms);
    EXPECT_EQ(row->elapsedLabel()->text(), QStringLiteral("0:02"));
    release();
    EXPECT_EQ(shown(QStringLiteral("voiceRecording")), nullptr);
    EXPECT_NE(shown(QStringLiteral("messageField")), nullptr);

    ASSERT_TRUE(waitFor([&] { return sentVoice(screen).has_value(); }));
    // Sending uses up the reply draft of the screen; the quote lives on in the message itself.
    EXPECT_FALSE(screen.replyTo());
    const ChatMessage voice = *sentVoice(screen);
    ASSERT_TRUE(voice.replyTo);
    EXPECT_EQ(voice.replyTo->text, QStringLiteral("Where are you?"));
    EXPECT_EQ(voiceAttachmentOf(voice)->durationMs, 2300);
    ASSERT_TRUE(voiceAttachmentOf(voice)->waveform);
    EXPECT_EQ(voiceAttachmentOf(voice)->waveform->size(), 64);

    // Its bubble in the list plays through the room's one player.
    settle();
    VoiceMessagePlayerView* view = screen.messageList()->voiceViewOf(voice.clientId);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->bubble()->timeLabel()->text(), QStringLiteral("0:02"));
    QTest::mouseClick(view->bubble()->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen.voice()->player().isPlaying(); }));
    EXPECT_EQ(handles.size(), 1);
    EXPECT_EQ(view->bubble()->playButton()->face(), VoicePartButton::Face::pause);

    // A new recording pauses it.
    press();
    EXPECT_FALSE(screen.voice()->player().isPlaying());
    // No fake time has passed since the press, so the recording has no length and ends in the hint
    // instead of a second message.
    release();
    EXPECT_TRUE(waitFor([&] { return snacks->currentText() == QStringLiteral("Hold the button to record, let go to send"); }));
}

TEST_F(ChatRoomVoiceScreenTest, AHandsFreeRecordingKeptWhileTheAppWasHiddenIsSentWithSend) {
    ChatRoomScreen& screen = openDirectRoom();
    press();
    // Going 80 up locks the recording even though the pointer also went 30 to the left.
    dragBy(QPointF(-30, -80));
    ASSERT_EQ(screen.voice()->recorder().state(), VoiceRecordState::locked);
    // Hands-free: Send and Delete instead of the record button.
    EXPECT_EQ(recordButton(), nullptr);
    ASSERT_NE(sendButton(), nullptr);
    EXPECT_NE(shown(QStringLiteral("voiceDelete")), nullptr);
    time->advance(3s);

    // Hiding the app ends the recording but keeps it: the state becomes stopped, and the row stays
    // with its 0:03 until the user sends or deletes it. The stop finishes later, hence the wait.
    lifecycle->report(AppLifecycleState::hidden);
    ASSERT_TRUE(waitFor([&] { return screen.voice()->recorder().state() == VoiceRecordState::stopped; }));
    auto* row = shown<VoiceRecorderPanel>(QStringLiteral("voiceRecording"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isDotRecording());
    EXPECT_EQ(row->elapsedLabel()->text(), QStringLiteral("0:03"));

    QTest::mouseClick(static_cast<QAbstractButton*>(sendButton()), Qt::LeftButton);
    settle();
    EXPECT_NE(recordButton(), nullptr);
    ASSERT_TRUE(waitFor([&] { return sentVoice(screen).has_value(); }));
    EXPECT_EQ(voiceAttachmentOf(*sentVoice(screen))->durationMs, 3000);
    // A single stop proves that Send used the file kept when the app was hidden, without stopping
    // or recording again.
    EXPECT_EQ(recorder->calls, QStringList({"permission", "start", "stop"}));
}
