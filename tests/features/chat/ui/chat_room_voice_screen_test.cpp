#include "chat_screen_fixture.h"

#include "core/ui/themed_text.h"
#include "features/chat/ui/chat_room_voice.h"
#include "features/chat/ui/composer_field.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/chat/ui/voice_recorder_panel.h"
#include "features/media/voice/voice_attachment.h"
#include "features/media/voice/voice_fakes.h"
#include "features/media/voice/voice_media_library.h"
#include "features/notifications/app_lifecycle.h"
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
    ChatRoomVoiceScreenTest() {
        extraOverrides = {
            audioRecorderServiceProvider.overrideWithValue(servicesOver(recorder)),
            audioPlaybackHandleProvider.overrideWithValue(fakeHandles(handles)),
            appLifecycleProvider.overrideWithValue(lifecycle),
        };
    }

    ChatRoomScreen& openDirectRoom() {
        backend.chatRooms().addMessage(directRoom, peer.id, QStringLiteral("Where are you?"), QStringLiteral("question"));
        connectAndSync();
        openWindow();
        return *openRoom(directRoom);
    }

    QWidget* recordButton() { return shown(QStringLiteral("voiceRecord")); }
    QWidget* sendButton() { return shown(QStringLiteral("send")); }

    void press() {
        QWidget* button = recordButton();
        ASSERT_NE(button, nullptr);
        sendMouse(button, QEvent::MouseButtonPress, QPointF(24, 24), Qt::LeftButton, Qt::LeftButton);
        settle();
    }
    void dragBy(QPointF offset) {
        sendMouse(recordButton(), QEvent::MouseMove, QPointF(24, 24) + offset, Qt::NoButton, Qt::LeftButton);
        settle();
    }
    void release(QPointF offset = {}) {
        sendMouse(recordButton(), QEvent::MouseButtonRelease, QPointF(24, 24) + offset, Qt::LeftButton, Qt::NoButton);
        settle();
    }

    // The voice message of mine that the server confirmed.
    std::optional<ChatMessage> sentVoice(const ChatRoomScreen& screen) {
        for (const ChatMessage& message : screen.messages()) {
            if (message.senderId == me.id && message.status == MessageStatus::sent && voiceAttachmentOf(message)) {
                return message;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<FakeAudioRecorder> recorder = std::make_shared<FakeAudioRecorder>(time);
    QList<std::shared_ptr<FakePlaybackHandle>> handles;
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

    scope->container().read(callActiveProvider.notifier()).setState(true);
    settle();
    EXPECT_EQ(recordButton(), nullptr);
    EXPECT_NE(sendButton(), nullptr);
    scope->container().read(callActiveProvider.notifier()).setState(false);
    settle();
    EXPECT_NE(recordButton(), nullptr);
}

