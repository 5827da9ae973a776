/*
 * Drives sign-in, sign-out and restore through an AuthStack and checks how the local data of a
 * user is wiped. The stack's list of steps records the wipe steps and the flag writes in the order
 * they happen, and the tests compare it with the full sequence. The flag is the stored key
 * auth.cleanupPending: a sign-in sets it and a wipe that runs to its end removes it, so a later
 * start that ends signed out can tell whether a wipe is still owed. signOut() can return while the
 * wipe is still running, so the tests wait for the wipe or for a recorded step before they look at
 * results.
 */
#include "auth_stack.h"

#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/settings/settings_providers.h"
#include "features/auth/data/pending_wipe.h"
#include "features/notifications/missed_call_read_marks.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::AuthStack;

// Compared as a whole list, so the order counts too. The last entry is the step a test can hold at
// videoToolsGate, which is why the tests below wait for 6 recorded steps: the seven less this one.
const QStringList kAllSteps{"media cache", "notifications", "badge", "notification switches", "post videos", "picked files",
                            "video tools cache"};

// The folder must exist already, since opening a QFile does not create it. A failed ASSERT leaves
// only this helper; the calling test runs on with the failure recorded.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Works on a copy, so the recorded list keeps its flag entries. They are left out because the
// flag's write at sign-in lands at a time of its own and could fall anywhere among the steps a
// test is counting.
QStringList wipeSteps(const AuthStack& stack) {
    QStringList steps = *stack.steps;
    steps.removeAll(QStringLiteral("flag on"));
    steps.removeAll(QStringLiteral("flag off"));
    return steps;
}

void signIn(AuthStack& stack) {
    const auto user = stack.addUser(QStringLiteral("ann%1@example.com").arg(stack.backend.received().size()), QStringLiteral("Ann"));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    ASSERT_TRUE(std::holds_alternative<SignedIn>(stack.state()));
}

TEST(SignOutWipe, SignOutWipesTheUsersDataInSevenStepsAndClearsTheFlag) {
    AuthStack stack;
    // Both keys are written before the sign-in, so their absence at the end shows that the wipe
    // removed them.
    runTask(stack.store->setBool(QStringLiteral("settings.notifications.messages"), false));
    runTask(stack.store->setString(MissedCallReadMarks::kAllReadAtKey, QStringLiteral("2026-01-01T00:00:00Z")));
    QDir().mkpath(stack.postVideosPath() + QStringLiteral("/draft"));
    touch(stack.postVideosPath() + QStringLiteral("/draft/clip.mp4"));
    QDir().mkpath(stack.pickedPath());
    // The wipe takes files by name: these three go and the three below stay. A prefix counts only
    // at the start of the name, so x-scaled_3.jpg is kept, and a UUID name counts only in lower
    // case.
    const QStringList picked{"ravolin_picked_1.jpg", "scaled_2.jpg", "123e4567-e89b-12d3-a456-426614174000.png"};
    const QStringList kept{"notes.txt", "123E4567-E89B-12D3-A456-426614174000.png", "x-scaled_3.jpg"};
    for (const QString& name : picked + kept) {
        touch(stack.pickedPath() + QLatin1Char('/') + name);
    }
    QDir().mkpath(stack.dir.filePath(QStringLiteral("media")));
    touch(stack.dir.filePath(QStringLiteral("media/cached.img")));

    signIn(stack);
    EXPECT_TRUE(stack.cleanupPending());
    // The flag's write runs on without the sign-in waiting for it.
    EXPECT_TRUE(test::waitUntil([&] { return *stack.steps == QStringList{"flag on"}; })) << stack.steps->join(u',').toStdString();

    runTask(stack.controller().signOut());
    stack.awaitWipes();
    // The flag goes off after the seventh step, not before: if the app ended between the two, the
    // next start would still find the wipe owed.
    EXPECT_EQ(*stack.steps, QStringList{"flag on"} + kAllSteps + QStringList{"flag off"});
    EXPECT_FALSE(stack.store->contains(QStringLiteral("auth.cleanupPending")));
    EXPECT_FALSE(stack.store->contains(QStringLiteral("settings.notifications.messages")));
    EXPECT_FALSE(stack.store->contains(MissedCallReadMarks::kAllReadAtKey));
    EXPECT_EQ(stack.container().read(notificationSettingsProvider), NotificationSettings{});
    EXPECT_FALSE(QDir(stack.postVideosPath()).exists());
    QStringList left = QDir(stack.pickedPath()).entryList(QDir::Files);
    // Both lists are sorted the same way, because entryList() has an order of its own that need
    // not match QStringList::sort() for names of mixed case.
    left.sort();
    QStringList expectedLeft = kept;
    expectedLeft.sort();
    EXPECT_EQ(left, expectedLeft);
    EXPECT_TRUE(QDir(stack.dir.filePath(QStringLiteral("media"))).isEmpty());
}

TEST(SignOutWipe, AFailingStepIsLoggedAndTheOthersStillRun) {
    AuthStack stack;
    // The first step is the one that fails, so the other six have to run after a failure.
    stack.mediaCacheFails = true;
    signIn(stack);
    test::LogCapture log;
    runTask(stack.controller().signOut());
    stack.awaitWipes();
    EXPECT_EQ(wipeSteps(stack), kAllSteps);
    EXPECT_TRUE(log.contains(QStringLiteral("sign-out: media cache not cleared (MediaCacheError)")));
    // A failed step does not keep the flag on, so it is not tried again at the next start.
    EXPECT_FALSE(stack.cleanupPending());
}

TEST(SignOutWipe, AStartThatEndsSignedOutWipesOnlyWhenTheFlagSaysAWipeIsOwed) {
    for (const bool owed : {true, false}) {
        SCOPED_TRACE(owed);
        AuthStack stack;
        if (owed) {
            // Set straight in the store, as an earlier run would have left it; nobody signs in
            // here, so the expected steps begin without a "flag on".
            runTask(stack.store->setBool(QStringLiteral("auth.cleanupPending"), true));
        }
        stack.restart();
        runTask(stack.controller().restore());
        stack.awaitWipes();
        EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
        EXPECT_EQ(*stack.steps, owed ? kAllSteps + QStringList{"flag off"} : QStringList());
        EXPECT_FALSE(stack.cleanupPending());
    }
}

TEST(SignOutWipe, ACancelledBrowserSignInIsNoReasonToWipe) {
    AuthStack stack;
    runTask(stack.controller().restore());
    runTask(stack.controller().signInWithGoogle());
    stack.awaitWipes();
    EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
    // Neither a wipe step nor a flag write: the session was signed out before the attempt and
    // still is after it.
    EXPECT_TRUE(stack.steps->isEmpty());
}

TEST(SignOutWipe, ASignInRightAfterASignOutIsAppliedOnlyOnceTheWipeHasEnded) {
    AuthStack stack;
    signIn(stack);
    // The gate has to be in place before the sign-out, or the video step could run through before
    // the test looks.
    stack.videoToolsGate.emplace();
    runTask(stack.controller().signOut());
    ASSERT_TRUE(test::waitUntil([&] { return wipeSteps(stack).size() == 6; }));

    // The listener writes into the same list as the wipe, so one comparison at the end shows the
    // order of the two.
    Subscription watch = stack.container().listen(sessionControllerProvider, [&](const auto&, const SessionState& next) {
        if (std::holds_alternative<SignedIn>(next)) {
            stack.steps->append(QStringLiteral("signed in"));
        }
    });
    const auto user = stack.addUser(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    // Started but not waited for with runTask(), which would not return while the gate holds the
    // wipe.
    const SharedFuture<void> signIn = share(stack.controller().signInWithPassword(user.email, user.password));
    // The sign-in itself is not held back: it reaches the backend and has the account.
    auto& api = *stack.container().read(apiClientProvider);
    // Two requests for /v1/me, one for each sign-in. With no request left active, the network is
    // no longer what the second sign-in waits for.
    ASSERT_TRUE(test::waitUntil([&] {
        return stack.backend.received(QStringLiteral("/v1/me")).size() == 2 && api.transport().activeRequests().isEmpty();
    }));
    stack.time->settle();
    EXPECT_FALSE(signIn.isCompleted());
    EXPECT_EQ(stack.state(), SessionState(SignedOut{}));

    stack.videoToolsGate->complete();
    ASSERT_TRUE(test::waitUntil([&] { return signIn.isCompleted(); }));
    signIn.result();
    // The wipe ended while signed out and cleared the flag; the new sign-in set it again
    // (its write lands after the sign-in is applied).
    EXPECT_TRUE(stack.cleanupPending());
    ASSERT_TRUE(test::waitUntil([&] { return stack.steps->last() == QStringLiteral("flag on"); }));
    EXPECT_EQ(stack.steps->mid(stack.steps->size() - 4),
              (QStringList{"video tools cache", "flag off", "signed in", "flag on"}));
}

TEST(SignOutWipe, AWipeCutShortWhenTheAppEndsLeavesTheFlagAndTheNextRunWipesAgain) {
    AuthStack stack;
    signIn(stack);
    stack.videoToolsGate.emplace();
    runTask(stack.controller().signOut());
    // The steps before it take turns of their own (some on the worker pool); the video step waits at the gate.
    ASSERT_TRUE(test::waitUntil([&] { return *stack.videoToolsStarts == 1; }));
    ASSERT_EQ(wipeSteps(stack).size(), 6);
    // Taken before the restart, so that it belongs to the wipe being cut short and not to the next
    // run.
    const SharedFuture<void> cutShort = stack.container().read(pendingWipeProvider)->future();

    test::LogCapture log;
    stack.restart();
    // The step that was running ends on its own; no step follows it and the flag stays.
    stack.videoToolsGate->complete();
    runTask(cutShort.wait());
    ASSERT_TRUE(test::waitUntil([&] { return wipeSteps(stack) == kAllSteps; }));
    // All seven steps are recorded by now, yet the flag stays: a wipe that was cut short does not
    // clear it, even when its last step ended well.
    EXPECT_FALSE(stack.steps->contains(QStringLiteral("flag off")));
    EXPECT_TRUE(stack.cleanupPending());
    EXPECT_TRUE(log.lines().filter(QStringLiteral("sign-out")).isEmpty());

    // Emptied so that the comparison below counts the steps of the second run alone.
    stack.steps->clear();
    runTask(stack.controller().restore());
    stack.awaitWipes();
    EXPECT_EQ(*stack.steps, kAllSteps + QStringList{"flag off"});
    EXPECT_FALSE(stack.cleanupPending());
}

} // namespace
} // namespace ravolin

namespace ravolin {

TEST(SignOutWipe, SettingsPutAsideWithAnEarlierUsersDataGoToo) {
    test::AuthStack stack;
    // Both names begin with the store's own path, and the second only adds a 2. The wipe must take
    // the two of them and still leave the store's file, which the last check looks for.
    const QString aside = stack.store->path() + QStringLiteral(".damaged.aside");
    touch(aside);
    touch(stack.store->path() + QStringLiteral(".damaged.aside2"));
    runTask(stack.store->setBool(QStringLiteral("auth.cleanupPending"), true));
    stack.restart();
    runTask(stack.controller().restore());
    stack.awaitWipes();
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_FALSE(QFileInfo::exists(aside + QStringLiteral("2")));
    EXPECT_TRUE(QFileInfo::exists(stack.store->path()));
}

} // namespace ravolin
