/*
 * Drives the test backend's identity emulator through its control paths and the app's own identity
 * client, and checks what the backend's token exchange makes of the id tokens handed out. The
 * fixture starts one backend per test and points an HTTP client and an identity client at it, all
 * on one fake clock. The longer tests set up an identity or an outside token, sign in through the
 * identity client, then post the id token to the exchange and compare status, error code or user
 * id.
 */
#include "core/async/run_task.h"
#include "core/net/http_transport.h"
#include "features/auth/data/firebase_rest_client.h"
#include "features/auth/data/firebase_rest_exception.h"
#include "support/fake_time.h"
#include "test_backend.h"

#include <gtest/gtest.h>

namespace ravolin {
namespace {

// The emulator as a script sees it: its control interface over HTTP, and the app's
// identity client against its identity endpoints.
struct EmulatorFixture : ::testing::Test {
    // Declared before the backend, whose initializer reads it: members are initialized in the
    // order in which they are declared.
    std::shared_ptr<test::FakeTime> time = std::make_shared<test::FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    std::unique_ptr<HttpTransport> http;
    std::unique_ptr<FirebaseRestClient> identity;

    EmulatorFixture() {
        // Both clients take their URLs from the started backend, so they are held by pointer and
        // built here instead of with the other members.
        backend.start();
        http = std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time);
        identity = std::make_unique<FirebaseRestClient>(
            IdentityEndpoints{backend.identityBaseUrl(), backend.secureTokenBaseUrl(), QStringLiteral("any key")}, time, time);
    }

    // The status and JSON answer of a call; failures are answers too.
    std::pair<int, QJsonObject> call(const char* method, const QString& path, std::optional<QJsonObject> body = std::nullopt) {
        // A refusal throws HttpFailure, and is turned back into a pair so that a test can compare
        // a 403 just as it compares a 200.
        try {
            const HttpResponse answer = runTask(http->send(
                HttpRequest{method, path, {}, {}, body ? std::optional<QJsonValue>(*body) : std::nullopt}, CancelToken()));
            return {answer.status, answer.data.toObject()};
        } catch (const HttpFailure& failure) {
            // A failure that carries no response gives status 0 and an empty object, which no
            // expected status here matches.
            return {failure.response() ? failure.response()->status : 0,
                    failure.response() ? failure.response()->data.toObject() : QJsonObject()};
        }
    }

    // An empty result means that run threw nothing. Exceptions of other types are not caught here
    // and fail the test.
    QString codeOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const FirebaseRestException& e) {
            return e.code();
        }
        return {};
    }
};

TEST_F(EmulatorFixture, AnIDTokenTellsTheVerificationOfItsTimeSoTheClientRefreshesIt) {
    EXPECT_EQ(call("POST", "/_control/identity/identities",
                   QJsonObject{{"email", "Ann@Example.com"}, {"password", "secret-pw"}, {"emailVerified", false}})
                  .first,
              201);
    const FirebaseSession session = runTask(identity->signInWithPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret-pw")));
    EXPECT_EQ(session.email, QStringLiteral("ann@example.com"));
    runTask(identity->sendVerificationEmail(session.idToken));

    const QJsonArray mails = call("GET", "/_control/identity/mails").second.value("mails").toArray();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].toObject().value("requestType").toString(), "VERIFY_EMAIL");
    const QString link = "/_control/identity/mails/" + mails[0].toObject().value("oobCode").toString() + "/follow";
    // The link works once: the first follow answers 204, and the second finds no such mail any
    // more and answers 404.
    EXPECT_EQ(call("POST", link).first, 204);
    EXPECT_EQ(call("POST", link).first, 404);

    // The lookup reports the identity as it is now, while the exchange goes by what the token said
    // when it was issued. The same old token is therefore verified for the one and refused with
    // 403 by the other.
    EXPECT_TRUE(runTask(identity->lookup(session.idToken)).emailVerified);
    const auto exchange = [&](const QString& idToken) { return call("POST", "/v1/auth/firebase", QJsonObject{{"idToken", idToken}}); };
    const auto early = exchange(session.idToken);
    EXPECT_EQ(early.first, 403);
    EXPECT_EQ(early.second.value("error").toObject().value("code").toString(), "EMAIL_NOT_VERIFIED");

    // Only the refreshed token carries the verification, so the exchange that was just refused now
    // succeeds.
    const FirebaseTokens renewed = runTask(identity->refreshIdToken(session.refreshToken));
    const auto exchanged = exchange(renewed.idToken);
    EXPECT_EQ(exchanged.first, 200);
    EXPECT_TRUE(exchanged.second.value("userId").isDouble());
    // The refresh token was used up by the refresh.
    EXPECT_EQ(codeOf([&] { runTask(identity->refreshIdToken(session.refreshToken)); }), "INVALID_REFRESH_TOKEN");
    // A token the emulator never issued gets 401, unlike the genuine but unverified one above,
    // which got 403.
    EXPECT_EQ(exchange(QStringLiteral("idt_made_up")).first, 401);
}

TEST_F(EmulatorFixture, ExternalIdentitiesAndClosedAccounts) {
    const QString googleToken = call("POST", "/_control/identity/external-tokens",
                                     QJsonObject{{"providerId", "google.com"}, {"subject", "g-7"}, {"email", "gail@example.com"}})
                                    .second.value("idToken")
                                    .toString();
    // This identity never followed a mail link, yet the lookup below finds its address verified.
    const FirebaseSession session = runTask(identity->signInWithGoogleIdToken(googleToken));
    const FirebaseLookup lookup = runTask(identity->lookup(session.idToken));
    EXPECT_TRUE(lookup.emailVerified);
    EXPECT_EQ(lookup.providerIds, QStringList{"google.com"});
    // The token was made for google.com, so offering it as an Apple token must fail even though
    // the token itself is genuine.
    EXPECT_EQ(codeOf([&] { runTask(identity->signInWithAppleIdToken(googleToken, QString())); }), "INVALID_IDP_RESPONSE");

    const auto first = call("POST", "/v1/auth/firebase", QJsonObject{{"idToken", session.idToken}});
    ASSERT_EQ(first.first, 200);
    const qint64 userId = first.second.value("userId").toInteger();
    // Exchanging an id token does not use it up, and a second exchange finds the same user instead
    // of creating another.
    EXPECT_EQ(call("POST", "/v1/auth/firebase", QJsonObject{{"idToken", session.idToken}}).second.value("userId").toInteger(), userId);
    // The id token stays the same throughout, so each refusal comes from the status just set and
    // not from the token.
    for (const auto& [status, code] : {std::pair{testbackend::UserStatus::banned, "ACCOUNT_BANNED"},
                                       std::pair{testbackend::UserStatus::deleted, "ACCOUNT_DELETED"}}) {
        backend.accounts().setStatus(userId, status);
        const auto refused = call("POST", "/v1/auth/firebase", QJsonObject{{"idToken", session.idToken}});
        EXPECT_EQ(refused.first, 403);
        EXPECT_EQ(refused.second.value("error").toObject().value("code").toString(), code);
    }
}

TEST_F(EmulatorFixture, IdentityCallsNeedTheKey) {
    // The plain HTTP client sends no key, while the identity client was given one. The token "x"
    // is not valid either, but the answer names the missing permission.
    const auto answer = call("POST", "/identity/v1/accounts:lookup", QJsonObject{{"idToken", "x"}});
    EXPECT_EQ(answer.first, 403);
    EXPECT_TRUE(answer.second.value("error").toObject().value("message").toString().startsWith("PERMISSION_DENIED"));
}

} // namespace
} // namespace ravolin
