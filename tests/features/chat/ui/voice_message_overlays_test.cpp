#include "core/async/run_task.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/voice_message_overlays.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/chat/ui/voice_waveform.h"
#include "features/media/voice/voice_fakes.h"
#include "features/media/voice/voice_player_controller.h"
#include "voice_ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

VoiceMessageOverlays::Placement placed(const QString& name, int top, qint64 durationMs = 4000) {
    return {QStringLiteral("c-") + name, voiceMessage(name, durationMs), QRect(10, top, 240, 48),
            othersVoiceColors(AppTheme::light())};
}

} // namespace

TEST(VoiceMessageOverlays, RowsInSightKeepTheirViewsAndRowsOutOfSightLoseThem) {
    VoiceUiHost host;
    host.root().resize(400, 400);
    QList<std::shared_ptr<FakePlaybackHandle>> handles;
    auto player = fakeVoicePlayer(handles);
    VoiceMessageOverlays overlays(&host.root());
    overlays.setPlayer(player.get());

    overlays.place({placed(QStringLiteral("a"), 0), placed(QStringLiteral("b"), 60)});
    ASSERT_EQ(overlays.count(), 2);
    VoiceMessagePlayerView* b = overlays.viewOf(QStringLiteral("c-b"));
    EXPECT_EQ(b->parentWidget(), &host.root());
    EXPECT_EQ(b->geometry(), QRect(10, 60, 240, 48));
    EXPECT_EQ(b->bubble()->timeLabel()->text(), QStringLiteral("0:04"));

    // Scrolled: "a" went out of sight, "b" moved, "c" came in.
    const int rebuildsOfB = b->rebuildCount();
    overlays.place({placed(QStringLiteral("b"), 20), placed(QStringLiteral("c"), 80)});
    EXPECT_EQ(overlays.count(), 2);
    EXPECT_EQ(overlays.viewOf(QStringLiteral("c-a")), nullptr);
    EXPECT_EQ(overlays.viewOf(QStringLiteral("c-b")), b);
    EXPECT_EQ(b->geometry(), QRect(10, 20, 240, 48));
    EXPECT_EQ(b->rebuildCount(), rebuildsOfB);
    EXPECT_EQ(host.root().findChildren<VoiceMessagePlayerView*>().size(), 2);

    // A changed message is shown anew in the same view.
    overlays.place({placed(QStringLiteral("b"), 20, 65000), placed(QStringLiteral("c"), 80)});
    EXPECT_EQ(overlays.viewOf(QStringLiteral("c-b")), b);
    EXPECT_EQ(b->bubble()->timeLabel()->text(), QStringLiteral("1:05"));

    // The player's change reaches only the views concerned.
    runTask(player->toggle(voiceMessage(QStringLiteral("c"))));
    EXPECT_EQ(overlays.viewOf(QStringLiteral("c-c"))->bubble()->playButton()->face(), VoicePartButton::Face::pause);
    EXPECT_EQ(b->bubble()->playButton()->face(), VoicePartButton::Face::play);

    // A voice message on its way shows its recording with nothing to play; once sent it
    // plays like the others.
    ChatMessage pending;
    pending.clientId = QStringLiteral("c-d");
    pending.status = MessageStatus::pending;
    OutboxMedia recording;
    recording.file.kind = ChatMediaKind::audio;
    recording.file.mime = QStringLiteral("audio/mp4");
    recording.file.durationMs = 2400;
    recording.file.waveform = QByteArray(64, '\x40');
    pending.outboxMedia = {recording};
    overlays.place({{QStringLiteral("c-d"), pending, QRect(0, 0, 240, 48), ownVoiceColors(AppTheme::light())}});
    VoiceMessageBubble* local = overlays.viewOf(QStringLiteral("c-d"))->bubble();
    EXPECT_EQ(local->playButton()->objectName(), QStringLiteral("voicePlay-local-c-d"));
    EXPECT_FALSE(local->playButton()->hasTapAction());
    EXPECT_FALSE(local->waveform()->isSeekable());
    EXPECT_EQ(local->timeLabel()->text(), QStringLiteral("0:02"));
    EXPECT_EQ(local->waveform()->levels(), QByteArray(64, '\x40'));
    overlays.place({placed(QStringLiteral("d"), 0)});
    EXPECT_EQ(local->playButton()->objectName(), QStringLiteral("voicePlay-v-d"));
    EXPECT_TRUE(local->playButton()->hasTapAction());

    // Without a player there are no voice views.
    overlays.setPlayer(nullptr);
    EXPECT_EQ(overlays.count(), 0);
    overlays.place({placed(QStringLiteral("b"), 20)});
    EXPECT_EQ(overlays.count(), 0);
    EXPECT_TRUE(host.root().findChildren<VoiceMessagePlayerView*>().isEmpty());
}
