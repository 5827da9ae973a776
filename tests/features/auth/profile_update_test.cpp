/*
 * Follows a profile edit from the JSON that ProfileUpdate builds, through the PATCH to /v1/me, to
 * the signed-in account and its cached copy, and checks that a refused, unreadable or late answer
 * leaves the session as it was. A last test deletes an account while the stored token cannot be
 * removed. The session tests sign in on an AuthStack first and set their faults only afterwards,
 * so that the faults hit the call under test and not the sign-in.
 */
#include "auth_stack.h"

#include "core/async/run_task.h"
#include "core/net/api_error.h"
#include "features/auth/data/cached_account_store.h"
#include "features/auth/data/profile_update.h"
#include "features/auth/data/sign_out_hooks.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::AuthStack;
using testbackend::Fault;

// Text that does not parse gives an empty object, so a typing error in an expected body shows up
// as a comparison with {}.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// Other methods on the same path are skipped, and a later PATCH replaces an earlier one. The
// result is empty until a PATCH has arrived, which a test below uses as its signal to go on.
QJsonObject lastPatchOf(AuthStack& stack) {
    QJsonObject body;
    for (const auto& request : stack.backend.received(QStringLiteral("/v1/me"))) {
        if (request.method == QStringLiteral("PATCH")) {
            body = request.json();
        }
    }
    return body;
}

TEST(ProfileUpdate, SendsOnlyTheFieldsThatAreSetWithTheirTextsTrimmed) {
    struct Case {
        const char* name;
        ProfileUpdate update;
        const char* body;
    };
    ProfileUpdate edited;
    edited.displayName = QStringLiteral("  Ann Lee ");
    edited.bio = QStringLiteral("\tHiker\n");
    edited.contactPhone = QStringLiteral(" +97699112233 ");
    ProfileUpdate withPhoto = edited;
    withPhoto.avatarMediaId = QStringLiteral("m-7");
    ProfileUpdate photoRemoved = edited;
    photoRemoved.removeAvatar = true;
    // Both an id and a removal are set here. The removal wins, so avatarMediaId is sent as null
    // and not as "m-7".
    ProfileUpdate removalWins = withPhoto;
    removalWins.removeAvatar = true;
    ProfileUpdate phoneEmptied;
    // Three blanks trim to an empty text, but the field was set and so is still sent. An unset
    // phone is left out altogether.
    phoneEmptied.contactPhone = QStringLiteral("   ");
    ProfileUpdate presence;
    // The value false must be sent as well: what counts is whether the field is set, not whether
    // it is true.
    presence.showPresence = false;
    const Case cases[] = {
        {"nothing set", ProfileUpdate{}, "{}"},
        {"the editor's three texts", edited, R"({"displayName": "Ann Lee", "bio": "Hiker", "contactPhone": "+97699112233"})"},
        {"a new photo", withPhoto,
         R"({"displayName": "Ann Lee", "bio": "Hiker", "avatarMediaId": "m-7", "contactPhone": "+97699112233"})"},
        {"the photo removed", photoRemoved,
         R"({"displayName": "Ann Lee", "bio": "Hiker", "avatarMediaId": null, "contactPhone": "+97699112233"})"},
        {"a removal replaces an id", removalWins,
         R"({"displayName": "Ann Lee", "bio": "Hiker", "avatarMediaId": null, "contactPhone": "+97699112233"})"},
        {"an emptied phone", phoneEmptied, R"({"contactPhone": ""})"},
        {"the online status alone", presence, R"({"showPresence": false})"},
    };
    for (const Case& c : cases) {
        // JSON objects compare by their contents, so the order of the keys in the expected text
        // does not matter.
        EXPECT_EQ(c.update.toJson(), parse(c.body)) << c.name;
    }
}

TEST(SessionProfileUpdate, TheReturnedAccountBecomesTheSignedInOneAndIsCached) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    ProfileUpdate update;
    update.displayName = QStringLiteral(" Ann Lee ");
    update.bio = QStringLiteral("Hiker");
    update.showPresence = false;
    runTask(stack.controller().updateProfile(update, std::nullopt));

    EXPECT_EQ(lastPatchOf(stack), parse(R"({"displayName": "Ann Lee", "bio": "Hiker", "showPresence": false})"));
    const auto* signedIn = std::get_if<SignedIn>(&stack.state());
    ASSERT_NE(signedIn, nullptr);
    EXPECT_EQ(signedIn->account.displayName, QStringLiteral("Ann Lee"));
    EXPECT_EQ(signedIn->account.bio, QStringLiteral("Hiker"));
    EXPECT_FALSE(signedIn->account.showPresence);
    // The cache is polled because the test does not count on its write being finished when
    // updateProfile returns.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto cached = runTask(stack.container().read(cachedAccountStoreProvider)->read());
        return cached && cached->displayName == QStringLiteral("Ann Lee");
    }));
}

TEST(SessionProfileUpdate, AFailureReachesTheCallerAndChangesNothing) {
    struct Case {
        const char* name;
        Fault fault;
        ApiErrorKind kind;
        // The one log line expected from the update, or an empty text when it must log none.
        const char* logged;
    };
    Fault refused = Fault::failing(QStringLiteral("/v1/me"), 400, QStringLiteral("VALIDATION_FAILED"));
    // Without the method, another request to /v1/me could use up the fault before the update is
    // sent.
    refused.method = QStringLiteral("PATCH");
    // A 200 that is no account.
    Fault unreadable = Fault::answering(QStringLiteral("/v1/me"), 200, QJsonDocument(parse(R"({"id": "seven"})")));
    unreadable.method = QStringLiteral("PATCH");
    // A refusal by the server keeps the kind http and is not logged. A 200 whose id is the text
    // "seven" cannot be read as an account, so it becomes unknown and leaves one log line.
    const Case cases[] = {
        {"refused", refused, ApiErrorKind::http, ""},
        {"not an account", unreadable, ApiErrorKind::unknown, "me: unexpected response (FormatError)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuthStack stack;
        const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
        runTask(stack.controller().signInWithPassword(user.email, user.password));
        // A copy, so that the whole state, account included, can be compared after the failed
        // update.
        const SessionState before = stack.state();
        stack.backend.failNext(c.fault);
        test::LogCapture log;
        ProfileUpdate update;
        update.displayName = QStringLiteral("Bo");
        try {
            runTask(stack.controller().updateProfile(update, std::nullopt));
            ADD_FAILURE() << "the update succeeded";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
        EXPECT_EQ(stack.state(), before);
        // The complete list of matching lines is compared, so a second line from the same failure
        // would also be noticed.
        EXPECT_EQ(log.lines().filter(QStringLiteral("me:")), QString::fromUtf8(c.logged).isEmpty()
                                                                  ? QStringList()
                                                                  : QStringList{QString::fromUtf8(c.logged)});
    }
}

TEST(SessionProfileUpdate, AnAnswerThatArrivesWhileSigningOutIsDropped) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    // The sign-out waits in its first hook, before it logs out: the answer still arrives.
    Completer<void> hookGate;
    // A coroutine lambda reads its captures from the lambda object and not from its own frame, so
    // the stored hook has to stay alive until the gate opens.
    stack.container().read(signOutHooksProvider)->add([future = hookGate.future()]() -> QCoro::Task<> { co_await future; });
    // The delay runs on the fake clock, so the answer is held back until the test advances the
    // time by these five seconds.
    Fault slow = Fault::delayed(QStringLiteral("/v1/me"), std::chrono::seconds(5));
    slow.method = QStringLiteral("PATCH");
    stack.backend.failNext(slow);
    ProfileUpdate update;
    update.displayName = QStringLiteral("Late name");
    // The update is shared, not run to its end: its answer cannot come before the sign-out below
    // has begun.
    const SharedFuture<void> updating = share(stack.controller().updateProfile(update, std::nullopt));
    // Signing out before the PATCH has reached the backend would test a request that was never
    // sent, not a late answer.
    ASSERT_TRUE(test::waitUntil([&] { return !lastPatchOf(stack).isEmpty(); }));
    const qsizetype statesBefore = stack.states.size();
    const SharedFuture<void> signingOut = share(stack.controller().signOut());
    stack.time->advance(std::chrono::seconds(5));
    ASSERT_TRUE(test::waitUntil([&] { return updating.isCompleted(); }));
    // The update has ended while the hook still holds the sign-out, so a state added by now could
    // only be the late account coming through.
    EXPECT_EQ(stack.states.size(), statesBefore);
    hookGate.complete();
    ASSERT_TRUE(test::waitUntil([&] { return signingOut.isCompleted(); }));
    EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
    // Only states from after the update was sent are looked at, as the sign-in itself left a
    // SignedIn earlier in the list.
    for (qsizetype i = statesBefore; i < stack.states.size(); ++i) {
        EXPECT_FALSE(std::holds_alternative<SignedIn>(stack.states[i])) << toString(stack.states[i]).toStdString();
    }
}

TEST(SessionDeletion, ATokenTheDeletionCouldNotClearIsDroppedByTheNextStart) {
    AuthStack stack;
    const auto user = stack.addUser(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    runTask(stack.controller().signInWithPassword(user.email, user.password));
    stack.secure->failRemoves = true;
    {
        test::LogCapture log;
        // The deletion still reports success, since the server has closed the account. The storage
        // that could not be cleared only leaves a log line.
        EXPECT_TRUE(runTask(stack.controller().deleteAccount()));
        EXPECT_TRUE(log.contains(QStringLiteral("delete account: storage not cleared (")));
    }
    EXPECT_EQ(stack.state(), SessionState(SignedOut{}));
    EXPECT_EQ(stack.backend.accounts().statusOf(user.id), testbackend::UserStatus::deleted);
    // The token has to be left over here, or the restart below would find nothing to drop.
    ASSERT_TRUE(stack.secure->values.contains(QStringLiteral("refresh_token")));

    // The server ended the deleted account's sessions: the next start's refresh is refused,
    // and the expiry removes what the deletion left.
    stack.secure->failRemoves = false;
    stack.restart();
    runTask(stack.controller().restore());
    // Calling back() on an empty list is undefined, so the test stops here if the restart brought
    // no state.
    ASSERT_FALSE(stack.states.isEmpty());
    EXPECT_TRUE(std::holds_alternative<SignedOut>(stack.states.back())) << toString(stack.states.back()).toStdString();
    EXPECT_FALSE(stack.secure->values.contains(QStringLiteral("refresh_token")));
}

} // namespace
} // namespace ravolin
