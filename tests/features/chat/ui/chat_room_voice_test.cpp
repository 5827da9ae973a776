/*
 * Checks how a room's voice recorder and voice player affect each other, without a screen:
 * recording silences playback, stopping the media halts both, a reload can take the playing
 * message away, and destruction discards an unfinished recording. ChatRoomVoice runs over a fake
 * recorder, fake playback handles and fake time, and reports through callbacks into lists that the
 * tests read. Many effects finish after the call that caused them, so they are polled. The last
 * test covers the hint for a recording problem.
 */
#include "core/async/run_task.h"
#include "core/ui/snack_bar_host.h"
#include "features/chat/ui/chat_room_voice.h"
#include "features/chat/ui/voice_texts.h"
#include "features/media/voice/voice_fakes.h"
#include "support/wait_until.h"
#include "voice_ui_fixtures.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

class ChatRoomVoiceTest : public ::testing::Test, protected FakeVoiceRecording {
protected:
    // The last callback reads the room member whenever it is asked, so it answers the list as it
    // is then. The voice object is declared last and so destroyed first, before the lists its
    // callbacks use.
    ChatRoomVoiceTest() {
        room = {voiceMessage(QStringLiteral("a")), voiceMessage(QStringLiteral("b"))};
        // The fixture's own controller stays idle: the room makes its own over the same recorder.
        voice = std::make_unique<ChatRoomVoice>(ChatRoomVoice::Collaborators{
            {service, fixedFolderGetter(outbox.path()), [this](PreparedAttachment made) { sent << made; },
             [this](VoiceProblem problem) { problems << problem; }, time, time},
            fakeHandles(handles),
            linksAsTheyAre,
            noFreshLinks,
            [this] { return room; },
        });
    }

    // Starts voice a, the first of the two, which leaves b as the next one to play.
    void playFirst() {
        runTask(voice->player().toggle(room[0]));
        ASSERT_TRUE(voice->player().isPlaying());
    }

    QList<ChatMessage> room;
    QList<std::shared_ptr<FakePlaybackHandle>> handles;
    std::unique_ptr<ChatRoomVoice> voice;
};

} // namespace

TEST_F(ChatRoomVoiceTest, RecordingPausesPlaybackUntilItEnds) {
    playFirst();
    runTask(voice->recorder().start());
    ASSERT_TRUE(waitUntil([&] { return !voice->player().isPlaying(); }));
    // Nothing plays while recording.
    runTask(voice->player().toggle(room[0]));
    EXPECT_FALSE(voice->player().isPlaying());
    // Gives the recording a length, since one released at once is too short to be sent.
    time->advance(2s);
    runTask(voice->recorder().release());
    ASSERT_EQ(sent.size(), 1);
    runTask(voice->player().toggle(room[0]));
    EXPECT_TRUE(voice->player().isPlaying());
}

TEST_F(ChatRoomVoiceTest, StoppingTheMediaPausesPlaybackAndInterruptsTheRecording) {
    playFirst();
    // Passing true starts hands-free: the state is locked at once, with no held press before it.
    runTask(voice->recorder().start(true));
    ASSERT_EQ(voice->recorder().state(), VoiceRecordState::locked);
    voice->stopMedia();
    ASSERT_TRUE(waitUntil([&] { return voice->recorder().state() == VoiceRecordState::stopped; }));
    EXPECT_FALSE(voice->player().isPlaying());

    // The end of one voice message plays the next one of the room.
    runTask(voice->recorder().cancel());
    runTask(voice->player().toggle(room[0]));
    // The fake handle has no sound that could run out, so the test reports the end itself. The
    // player then looks up what follows a in the room list and moves on to b, whose media id is
    // v-b.
    handles.last()->finishPlaying();
    ASSERT_TRUE(waitUntil([&] { return voice->player().mediaId() == QStringLiteral("v-b"); }));
}

TEST_F(ChatRoomVoiceTest, AReloadWithoutThePlayingVoiceAttachmentStopsThePlayer) {
    playFirst();
    // Voice a is missing from this list, and that alone does not stop it. What stops it below is a
    // list that holds the message marked as deleted.
    voice->onMessagesReloaded({voiceMessage(QStringLiteral("b"))});
    voice->onMessagesReloaded(room);
    // Playing is already true, so polling for it would prove nothing; settling first gives a
    // wrongly queued stop the chance to show.
    time->settle();
    EXPECT_TRUE(voice->player().isPlaying());

    ChatMessage deleted = room[0];
    deleted.deleted = true;
    voice->onMessagesReloaded({deleted, room[1]});
    ASSERT_TRUE(waitUntil([&] { return !voice->player().message(); }));
    EXPECT_TRUE(handles[0]->disposed);
}

TEST_F(ChatRoomVoiceTest, ClosingTheRoomDeletesTheRecordingAndReleasesThePlayer) {
    playFirst();
    runTask(voice->recorder().start(true));
    time->advance(1s);
    voice.reset();
    // The file is deleted and the handle released after the destructor has returned, so both are
    // waited for together.
    ASSERT_TRUE(waitUntil([&] { return outboxFiles().isEmpty() && handles[0]->disposed; }));
    EXPECT_TRUE(recorder->calls.endsWith(QStringLiteral("cancel")));
    EXPECT_TRUE(sent.isEmpty());
}

TEST(VoiceHint, IsShownInASnackBarOfTheScreen) {
    for (const bool mongolian : {false, true}) {
        VoiceUiHost host(mongolian);
        FakeTime time;
        auto* snacks = new SnackBarHost(&host.root(), time);
        auto* screen = new QWidget(&host.root());
        host.root().show();
        showVoiceHint(screen, VoiceProblem::tooShort);
        EXPECT_EQ(snacks->currentText(), mongolian ? QStringLiteral("Товчийг дарж байгаад бичнэ, тавихад илгээгдэнэ")
                                                   : QStringLiteral("Hold the button to record, let go to send"));
        delete screen;
        // A null screen is accepted and leaves nothing waiting in the host.
        showVoiceHint(nullptr, VoiceProblem::failed);
        EXPECT_EQ(snacks->waitingCount(), 0);
    }
}
