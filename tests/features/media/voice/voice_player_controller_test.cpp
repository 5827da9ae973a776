/*
 * Drives the voice player through its public calls and checks what it did to scripted playback
 * handles. The fixture hands the controller callbacks that open a fake handle for a load, refresh
 * a message's link and find the next message in room. They read fixture fields when called, so a
 * test sets deadLinks, refreshed, gateLoads or room before the step that needs them. Handles stay
 * listed in the order they were opened, even after disposal, so an index names a load. Gated loads
 * let a test act while a load is still under way. The last test checks the choice of the next
 * voice message without a player.
 */
#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "features/media/voice/voice_attachment.h"
#include "features/media/voice/voice_player_controller.h"
#include "support/log_capture.h"
#include "support/wait_until.h"
#include "voice_fakes.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// Carries no media, so it stands for a message that the search for the next voice message has to
// pass over.
ChatMessage textMessage(const QString& name) {
    ChatMessage message;
    message.id = QStringLiteral("m-") + name;
    message.clientId = QStringLiteral("c-") + name;
    message.text = name;
    return message;
}

// The message is taken by value, so the caller's one keeps its old link. It needs at least one
// media entry, because the first is indexed without a check.
ChatMessage withUrl(ChatMessage message, const QString& url) {
    message.media[0].url = url;
    return message;
}

class VoicePlayerTest : public ::testing::Test {
protected:
    VoicePlayerTest() {
        player = std::make_unique<VoicePlayerController>(VoicePlayerController::Collaborators{
            [this](QUrl link) {
                auto handle = std::make_shared<FakePlaybackHandle>(link);
                // The failure and the gate are fixed as the handle is opened: changing deadLinks
                // or gateLoads later affects the next load, not this one.
                handle->loadFails = deadLinks.contains(link.toString());
                // The gate has to exist before the handle is returned, or the load could run
                // through before the test had a chance to hold it.
                if (gateLoads) {
                    handle->loadGate.emplace();
                }
                // The list shares ownership, so a test can still read the calls and the disposed
                // flag after the player has let go of the handle.
                handles << handle;
                return handle;
            },
            [this](ChatMessage message) -> QCoro::Task<ChatMessage> { co_return message; },
            [this](ChatMessage message) -> QCoro::Task<std::optional<ChatMessage>> {
                ++refreshes;
                // An unset refreshed stands for a refresh that finds nothing. Otherwise the answer
                // is the same message with only its link replaced.
                co_return refreshed ? std::optional<ChatMessage>(withUrl(message, *refreshed)) : std::nullopt;
            },
            [this](const ChatMessage& message) { return nextVoiceMessageAfter(room, message); },
        });
        QObject::connect(player.get(), &VoicePlayerController::changed, [this] { ++notifications; });
    }

    // For steps whose result the next line checks. A task that has to stay suspended at a gate is
    // started with detach instead, followed by waitUntil.
    void run(QCoro::Task<> task) { runTask(std::move(task)); }
    // Counts the handles opened and not yet disposed, which is how the tests check that a replaced
    // player was really released.
    int liveHandles() const {
        return int(std::count_if(handles.begin(), handles.end(), [](const auto& handle) { return !handle->disposed; }));
    }

    QList<std::shared_ptr<FakePlaybackHandle>> handles;
    QSet<QString> deadLinks;
    std::optional<QString> refreshed;
    bool gateLoads = false;
    int refreshes = 0;
    int notifications = 0;
    QList<ChatMessage> room;
    // Declared last so that it is destroyed first: its callbacks and the changed connection use
    // the members above through this.
    std::unique_ptr<VoicePlayerController> player;
};

} // namespace

TEST_F(VoicePlayerTest, PlayingAnotherMessageStopsTheFirstWithOnePlayerAtATime) {
    const ChatMessage first = voiceMessage(QStringLiteral("a"));
    const ChatMessage second = voiceMessage(QStringLiteral("b"));
    run(player->toggle(first));
    ASSERT_EQ(handles.size(), 1);
    EXPECT_EQ(handles[0]->link, QUrl(QStringLiteral("https://media.example/a.m4a")));
    // The speed is set before play, even when it is the normal 1, so no audio is heard at a wrong
    // rate.
    EXPECT_EQ(handles[0]->calls, QStringList({"initialize", "speed 1", "play"}));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->mediaId(), QStringLiteral("v-a"));

    run(player->toggle(second));
    EXPECT_TRUE(handles[0]->disposed);
    EXPECT_EQ(liveHandles(), 1);
    EXPECT_EQ(player->mediaId(), QStringLiteral("v-b"));
    EXPECT_TRUE(handles[1]->playing);

    // Toggling the playing message pauses it, and again plays on from there.
    handles[1]->at = 1500ms;
    run(player->toggle(second));
    EXPECT_FALSE(player->isPlaying());
    run(player->toggle(second));
    EXPECT_TRUE(player->isPlaying());
    // Pausing and resuming stay on one handle. There is no second initialize and no seek, so the
    // position of 1500 ms survives.
    EXPECT_EQ(handles[1]->calls, QStringList({"initialize", "speed 1", "play", "pause", "play"}));
    EXPECT_EQ(player->position(), 1500ms);
    // 1500 ms of the handle's 4000 ms gives 0.375.
    EXPECT_DOUBLE_EQ(player->progress(), 0.375);
}

TEST_F(VoicePlayerTest, AStaleLinkPlaysAfterOneRefreshAndAnUnchangedOneShowsTheFailure) {
    LogCapture log;
    const ChatMessage message = voiceMessage(QStringLiteral("a"));
    // Only the original link is dead, so the first handle fails to load and a second one, opened
    // with the refreshed link, succeeds.
    deadLinks << message.media[0].url;
    refreshed = QStringLiteral("https://media.example/a-fresh.m4a");
    run(player->toggle(message));
    ASSERT_EQ(handles.size(), 2);
    EXPECT_TRUE(handles[0]->disposed);
    EXPECT_EQ(handles[1]->link, QUrl(*refreshed));
    EXPECT_TRUE(player->isPlaying());
    // The player's current message has to carry the fresh link too, not the one it was toggled
    // with.
    EXPECT_EQ(player->message()->media[0].url, *refreshed);
    EXPECT_FALSE(player->hasFailed());
    EXPECT_TRUE(log.contains(QStringLiteral("voice message not loaded (VoicePlaybackError)")));

    // A refresh that gives the same link, or none, leaves the failure.
    for (const std::optional<QString>& same : {std::optional<QString>(message.media[0].url), std::optional<QString>()}) {
        refreshed = same;
        const int before = int(handles.size());
        run(player->stop());
        run(player->toggle(message));
        // Just one new handle: trying the same link again could only fail again, and with no link
        // there is nothing to open.
        EXPECT_EQ(handles.size(), before + 1);
        EXPECT_TRUE(player->hasFailed());
        EXPECT_FALSE(player->isLoading());
        EXPECT_EQ(player->mediaId(), QStringLiteral("v-a"));
    }
    // One refresh for the successful retry and one for each of the two rounds above, so a failed
    // load never asks twice.
    EXPECT_EQ(refreshes, 3);

    // Tapping the failed message tries again.
    deadLinks.clear();
    run(player->toggle(message));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->hasFailed());
}

TEST_F(VoicePlayerTest, SeekingStartsWhereTheWaveformWasTapped) {
    const ChatMessage message = voiceMessage(QStringLiteral("a"), 6000);
    // Not current: played from half its length.
    run(player->seek(message, 0.5));
    // Half of the message's own 6000 ms is 3000. The seek comes before play, so the beginning is
    // not heard first.
    EXPECT_EQ(handles[0]->calls, QStringList({"initialize", "speed 1", "seek 3000", "play"}));

    // Current: the loaded audio's own length counts.
    handles[0]->length = 5000ms;
    // 0.2 of the loaded 5000 ms is 1000 ms; the message's 6000 ms would have given 1200.
    run(player->seek(message, 0.2));
    EXPECT_EQ(handles[0]->at, 1000ms);
    // A fraction above 1 is held to the end of the audio, here 5000 ms.
    run(player->seek(message, 7));
    EXPECT_EQ(handles[0]->at, 5000ms);

    // A finished current message plays from its start.
    handles[0]->finishPlaying();
    room = {message};
    ASSERT_TRUE(waitUntil([&] { return !player->message(); }));
    run(player->seek(message, 0.5));
    ASSERT_EQ(handles.size(), 2);
    EXPECT_EQ(handles[1]->calls, QStringList({"initialize", "speed 1", "seek 3000", "play"}));
    // Marks the handle as finished without reporting the end, so the message stays current and the
    // toggle meets a completed handle. It must rewind before it plays.
    handles[1]->completed = true;
    handles[1]->playing = false;
    run(player->toggle(message));
    // The first four calls belong to the seek above, so only what the toggle added is compared.
    EXPECT_EQ(handles[1]->calls.mid(4), QStringList({"seek 0", "play"}));
}

TEST_F(VoicePlayerTest, TheSpeedCyclesAndStaysForTheNextMessage) {
    QStringList labels;
    for (int i = 0; i < 4; ++i) {
        run(player->cycleSpeed());
        labels << QString::number(player->speed());
    }
    // From 1 the cycle runs 1.5, 2 and back to 1. The fourth step leaves 1.5, which the first
    // message then has to start with.
    EXPECT_EQ(labels, QStringList({"1.5", "2", "1", "1.5"}));

    run(player->toggle(voiceMessage(QStringLiteral("a"))));
    EXPECT_EQ(handles[0]->speed, 1.5);
    run(player->cycleSpeed());
    EXPECT_EQ(handles[0]->speed, 2.0);
    run(player->toggle(voiceMessage(QStringLiteral("b"))));
    EXPECT_EQ(handles[1]->speed, 2.0);
}

TEST_F(VoicePlayerTest, ARecordingOrTheBackgroundPausesPlayback) {
    const ChatMessage message = voiceMessage(QStringLiteral("a"));
    run(player->toggle(message));
    player->setRecordingActive(true);
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
    // Nothing plays while recording.
    run(player->toggle(message));
    run(player->seek(message, 0.5));
    EXPECT_FALSE(player->isPlaying());
    player->setRecordingActive(false);
    run(player->toggle(message));
    EXPECT_TRUE(player->isPlaying());

    // Going to the background while a message loads: it loads, but does not start.
    gateLoads = true;
    const ChatMessage second = voiceMessage(QStringLiteral("b"));
    // Detached because the load waits at its gate: the test has to go on while this toggle is
    // unfinished.
    detach(player->toggle(second), QStringLiteral("toggle"));
    ASSERT_TRUE(waitUntil([&] { return handles.size() == 2; }));
    EXPECT_TRUE(player->isLoading());
    // A toggle while it loads does nothing.
    run(player->toggle(second));
    EXPECT_EQ(handles.size(), 2);
    // Nothing plays yet, so the pause has to be remembered until the load ends. Without that,
    // audio would start in the background.
    run(player->pauseOnBackground());
    handles[1]->loadGate->complete();
    ASSERT_TRUE(waitUntil([&] { return !player->isLoading(); }));
    EXPECT_TRUE(player->hasHandle());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(handles[1]->calls.contains(QStringLiteral("play")));
    run(player->toggle(second));
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(VoicePlayerTest, AtTheEndTheNextVoiceMessagePlaysSkippingOtherMessages) {
    ChatMessage pending = voiceMessage(QStringLiteral("pending"));
    pending.status = MessageStatus::pending;
    ChatMessage deleted = voiceMessage(QStringLiteral("deleted"));
    deleted.deleted = true;
    // Between a and b stand a text, an unsent and a deleted message, so reaching b proves that
    // each of them is skipped.
    room = {voiceMessage(QStringLiteral("a")), textMessage(QStringLiteral("t")), pending, deleted,
            voiceMessage(QStringLiteral("b"))};
    run(player->toggle(room[0]));
    handles[0]->finishPlaying();
    // A second report of the end is not a second completion.
    handles[0]->finishPlaying();
    ASSERT_TRUE(waitUntil([&] { return player->mediaId() == QStringLiteral("v-b") && player->isPlaying(); }));
    // A second completion would have moved on past b or opened another handle.
    EXPECT_EQ(handles.size(), 2);
    handles[1]->finishPlaying();
    ASSERT_TRUE(waitUntil([&] { return !player->message(); }));
    EXPECT_EQ(handles.size(), 2);
    EXPECT_EQ(liveHandles(), 0);
    EXPECT_FALSE(player->mediaId());
}

TEST_F(VoicePlayerTest, PlaybackFailuresShowAsFailedAndAreLogged) {
    LogCapture log;
    const ChatMessage message = voiceMessage(QStringLiteral("a"));
    run(player->toggle(message));
    handles[0]->breakDown();
    EXPECT_TRUE(player->hasFailed());

    // A play call that fails.
    gateLoads = false;
    run(player->stop());
    run(player->toggle(voiceMessage(QStringLiteral("b"))));
    handles[1]->playFails = true;
    // The message is already playing, so this toggle pauses it. The next one calls play, which now
    // fails.
    run(player->toggle(voiceMessage(QStringLiteral("b"))));
    run(player->toggle(voiceMessage(QStringLiteral("b"))));
    EXPECT_TRUE(player->hasFailed());
    EXPECT_TRUE(log.contains(QStringLiteral("voice message stopped playing (VoicePlaybackError)")));
}

TEST_F(VoicePlayerTest, ALoadOvertakenByAnotherPlayIsDropped) {
    gateLoads = true;
    detach(player->toggle(voiceMessage(QStringLiteral("a"))), QStringLiteral("toggle"));
    ASSERT_TRUE(waitUntil([&] { return handles.size() == 1; }));
    detach(player->toggle(voiceMessage(QStringLiteral("b"))), QStringLiteral("toggle"));
    ASSERT_TRUE(waitUntil([&] { return handles.size() == 2; }));
    // The later load finishes first. When the older one ends after it, it must be disposed without
    // playing and without taking over the current message.
    handles[1]->loadGate->complete();
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying(); }));
    handles[0]->loadGate->complete();
    ASSERT_TRUE(waitUntil([&] { return handles[0]->disposed; }));
    EXPECT_FALSE(handles[0]->calls.contains(QStringLiteral("play")));
    EXPECT_EQ(player->mediaId(), QStringLiteral("v-b"));
    EXPECT_EQ(liveHandles(), 1);
}

TEST_F(VoicePlayerTest, TheLengthComesFromTheMessageUntilTheAudioIsLoaded) {
    gateLoads = true;
    const ChatMessage message = voiceMessage(QStringLiteral("a"), 7300);
    detach(player->toggle(message), QStringLiteral("toggle"));
    ASSERT_TRUE(waitUntil([&] { return handles.size() == 1; }));
    EXPECT_EQ(player->duration(), 7300ms);
    EXPECT_EQ(player->position(), 0ms);
    EXPECT_EQ(player->progress(), 0);
    handles[0]->loadGate->complete();
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying(); }));
    // Once loaded, the handle's 4000 ms replaces the 7300 ms the message claimed.
    EXPECT_EQ(player->duration(), 4000ms);
}

TEST_F(VoicePlayerTest, DisposingReleasesThePlayerAndEndsNotifications) {
    run(player->toggle(voiceMessage(QStringLiteral("a"))));
    player->dispose();
    // Counted after dispose, so what is checked is that neither the late end nor the new toggle
    // notifies any more.
    const int before = notifications;
    ASSERT_TRUE(waitUntil([&] { return handles[0]->disposed; }));
    handles[0]->finishPlaying();
    detach(player->toggle(voiceMessage(QStringLiteral("b"))), QStringLiteral("toggle"));
    // Gives the detached toggle its chance to run; otherwise the checks below could pass simply
    // because nothing had happened yet.
    drainMicrotasks();
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(handles.size(), 1);
}

TEST(NextVoiceMessage, IsTheNextSentVoiceMessageOfTheRoom) {
    ChatMessage pending = voiceMessage(QStringLiteral("p"));
    pending.status = MessageStatus::pending;
    ChatMessage twoFiles = voiceMessage(QStringLiteral("two"));
    // Two voice files in one message do not make a voice message: exactly one attachment is
    // expected, so this one is skipped.
    twoFiles.media << twoFiles.media[0];
    const QList<ChatMessage> messages = {voiceMessage(QStringLiteral("a")), pending, twoFiles, textMessage(QStringLiteral("t")),
                                         voiceMessage(QStringLiteral("b"))};
    EXPECT_EQ(nextVoiceMessageAfter(messages, messages[0])->clientId, QStringLiteral("c-b"));
    EXPECT_EQ(nextVoiceMessageAfter(messages, messages[4]), std::nullopt);
    // A message that is not in the list has no place to search from, so the answer is empty rather
    // than the first voice message.
    EXPECT_EQ(nextVoiceMessageAfter(messages, voiceMessage(QStringLiteral("elsewhere"))), std::nullopt);
    EXPECT_FALSE(voiceAttachmentOf(twoFiles));
}
