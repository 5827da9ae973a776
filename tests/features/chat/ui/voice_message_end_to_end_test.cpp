#include "chat_screen_fixture.h"

#include "core/ui/themed_text.h"
#include "features/chat/ui/chat_room_voice.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/chat/ui/voice_waveform.h"
#include "features/chat/ui/voice_waveform.h"
#include "features/media/media_http_client.h"
#include "features/media/voice/media/gst_audio_recorder.h"
#include "features/media/voice/voice_attachment.h"
#include "features/media/voice/voice_media_library.h"
#include "voice_ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// Two signed-in users on the test backend, each with the real chat repository, store and
// room screen: I record from the test source through the real recording pipeline and
// send; the peer's room receives the voice message over the chat socket and plays it
// through the real media player. Time runs for real where sound does.
class VoiceMessageEndToEndTest : public ChatScreenFixture {
protected:
    VoiceMessageEndToEndTest() {
        QDir(dir.path()).mkpath(QStringLiteral("peer_outbox"));
        QDir(dir.path()).mkpath(QStringLiteral("peer_databases"));
        peerClient = signedInClient(peer.id, peerSecure);
        // A device of its own: a store keeps only its user's database in its folder.
        const ChatDatabaseFactory peerDatabases{std::make_shared<DatabaseFactory>(),
                                                fixedFolderGetter(dir.filePath(QStringLiteral("peer_databases")))};
        peerStore = runTask(ChatStore::open(peerDatabases, peer.id, peerOutbox()));
        peerRepository = makeRepository(peer.id, peerClient, peerStore, peerOutbox());
        extraOverrides = {
            audioRecorderServiceProvider.overrideWithValue(AudioRecorderServiceFactory([timers = realTimers] {
                return std::make_shared<AudioRecorderService>([timers] {
                    return createGstAudioRecorder(
                        VoiceRecordingSettings{QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5")},
                        timers);
                });
            })),
            recorderClockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<SystemClock>())),
            outboxDirectoryProvider.overrideWithValue(fixedFolderGetter(outbox())),
        };
    }

    ~VoiceMessageEndToEndTest() override {
        peerWindow.scope.reset();
        runTask(peerRepository->dispose().wait());
        if (peerStore->database()->isOpen()) {
            runTask(peerStore->close());
        }
    }

    QString peerOutbox() const { return dir.filePath(QStringLiteral("peer_outbox")); }

    // The peer's window, playing voice messages fetched from the backend's storage.
    ChatRoomScreen& openPeerRoom() {
        const int handshakes = backend.chatSockets().readySockets();
        peerRepository->resume();
        EXPECT_TRUE(waitFor([&] { return backend.chatSockets().readySockets() > handshakes && peerRepository->isOnline(); }));
        const auto http = std::make_shared<MediaHttpClient>(realTimers, std::make_shared<SystemClock>());
        const FolderGetter playbackFolder = fixedFolderGetter(peerPlayback.path());
        peerWindow = makeWindow(peerRepository, {}, {
            audioPlaybackHandleProvider.overrideWithValue(AudioPlaybackHandleFactory(
                [http, playbackFolder, timers = realTimers](QUrl link) -> std::shared_ptr<AudioPlaybackHandle> {
                    return createFetchedPlaybackHandle(std::move(link), http, playbackFolder, timers);
                })),
        });
        return *openRoomIn(peerWindow.root, peerWindow.column, directRoom);
    }

    static std::optional<ChatMessage> voiceFrom(const ChatRoomScreen& screen, qint64 senderId) {
        for (const ChatMessage& message : screen.messages()) {
            if (message.senderId == senderId && message.status == MessageStatus::sent && voiceAttachmentOf(message)) {
                return message;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<TimerFactory> realTimers = std::make_shared<QtTimerFactory>();
    std::shared_ptr<MemorySecureStore> peerSecure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<ApiClient> peerClient;
    std::shared_ptr<ChatStore> peerStore;
    std::shared_ptr<ChatRepository> peerRepository;
    QTemporaryDir peerPlayback;
    Window peerWindow;
};

} // namespace

TEST_F(VoiceMessageEndToEndTest, ARecordingSentByOneUserShowsWithItsLengthInThePeersRoomAndPlaysToItsEnd) {
    connectAndSync();
    openWindow();
    ChatRoomScreen& mine = *openRoom(directRoom);
    ChatRoomScreen& theirs = openPeerRoom();

    // I hold the record button for about two seconds of the test tone, then let go.
    auto* button = shown(QStringLiteral("voiceRecord"));
    ASSERT_NE(button, nullptr);
    sendMouse(button, QEvent::MouseButtonPress, QPointF(24, 24), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return mine.voice()->recorder().state() == VoiceRecordState::holding; }));
    ASSERT_TRUE(waitFor([&] { return mine.voice()->recorder().levels().size() >= 40; }));
    sendMouse(button, QEvent::MouseButtonRelease, QPointF(24, 24), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(waitFor([&] { return voiceFrom(mine, me.id).has_value(); }));
    const ChatMedia sent = *voiceAttachmentOf(*voiceFrom(mine, me.id));
    EXPECT_NEAR(double(sent.durationMs.value_or(0)), 2000, 300);
    EXPECT_EQ(sent.mime, QStringLiteral("audio/mp4"));
    ASSERT_TRUE(sent.waveform);
    // The tone is loud: its bars stand high.
    EXPECT_GT(quint8(sent.waveform->at(32)), 200);
    // The recording went with its message; nothing is left behind.
    EXPECT_TRUE(waitFor([&] { return QDir(outbox()).entryList(QDir::Files).isEmpty(); }));

    // The peer's room shows it with its length, and plays it to its end.
    ASSERT_TRUE(waitFor([&] { return voiceFrom(theirs, me.id).has_value(); }));
    settle();
    const ChatMessage received = *voiceFrom(theirs, me.id);
    VoiceMessagePlayerView* view = theirs.messageList()->voiceViewOf(received.clientId);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->bubble()->timeLabel()->text(), QStringLiteral("0:02"));
    EXPECT_EQ(view->bubble()->waveform()->levels(), *sent.waveform);

    VoicePlayerController& player = theirs.voice()->player();
    bool sawPlaying = false;
    QObject::connect(&player, &VoicePlayerController::changed, [&] { sawPlaying = sawPlaying || player.isPlaying(); });
    QTest::mouseClick(view->bubble()->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return player.isPlaying(); }));
    EXPECT_EQ(view->bubble()->playButton()->face(), VoicePartButton::Face::pause);
    EXPECT_FALSE(player.hasFailed());
    // At its end, with no voice message after it, the player lets it go.
    ASSERT_TRUE(waitUntil([&] { return !player.message(); }, 15s));
    EXPECT_TRUE(sawPlaying);
    EXPECT_FALSE(player.hasFailed());
    settle();
    EXPECT_EQ(view->bubble()->playButton()->face(), VoicePartButton::Face::play);
}
