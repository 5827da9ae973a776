#include "canned_http_server.h"

#include "core/async/completer.h"
#include "core/async/run_task.h"
#include "features/auth/data/firebase_rest_client.h"
#include "features/auth/data/firebase_rest_exception.h"
#include "support/fake_time.h"

#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::CannedHttpServer;

const QString kApiKey = QStringLiteral("AIzaTestKey-0123456789_abcdefghijklmnop");

struct ClientFixture : ::testing::Test {
    CannedHttpServer server;
    std::shared_ptr<test::FakeTime> time = std::make_shared<test::FakeTime>();
    FirebaseRestClient client{IdentityEndpoints{server.baseUrl().resolved(QUrl(QStringLiteral("/identity"))),
                                                server.baseUrl().resolved(QUrl(QStringLiteral("/securetoken/"))), kApiKey},
                              time, time};

    template <typename T>
    QString codeOf(QCoro::Task<T> call) {
        try {
            runTask(std::move(call));
        } catch (const FirebaseRestException& e) {
            return e.code();
        }
        return QStringLiteral("<no failure>");
    }
};

QJsonObject jsonOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

TEST_F(ClientFixture, SendsEachCallInTheServiceShapeWithTheKey) {
    for (int i = 0; i < 8; ++i) {
        server.enqueue({200, R"({"idToken":"id","refreshToken":"rt","id_token":"id2","refresh_token":"rt2","users":[{}]})"});
    }
    runTask(client.signInWithPassword(QStringLiteral("  ann@example.com "), QStringLiteral(" pw ")));
    runTask(client.signUp(QStringLiteral(" bob@example.com"), QStringLiteral("secret")));
    runTask(client.signInWithGoogleIdToken(QStringLiteral("g.jwt")));
    runTask(client.signInWithAppleIdToken(QStringLiteral("a.jwt"), QStringLiteral("raw-nonce")));
    runTask(client.lookup(QStringLiteral("id")));
    runTask(client.sendPasswordResetEmail(QStringLiteral("ann@example.com")));
    runTask(client.sendVerificationEmail(QStringLiteral("id")));
    runTask(client.refreshIdToken(QStringLiteral("r+t/=")));

    const auto& sent = server.requests();
    ASSERT_EQ(sent.size(), 8);
    const QStringList paths{"/identity/v1/accounts:signInWithPassword", "/identity/v1/accounts:signUp",
                            "/identity/v1/accounts:signInWithIdp",      "/identity/v1/accounts:signInWithIdp",
                            "/identity/v1/accounts:lookup",             "/identity/v1/accounts:sendOobCode",
                            "/identity/v1/accounts:sendOobCode",        "/securetoken/v1/token"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].method, "POST");
        EXPECT_EQ(sent[i].url.path(), paths[i]);
        EXPECT_EQ(QUrlQuery(sent[i].url).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), kApiKey);
        EXPECT_EQ(sent[i].headers.value("content-type"),
                  i == 7 ? QByteArray("application/x-www-form-urlencoded") : QByteArray("application/json"));
    }
    EXPECT_EQ(jsonOf(sent[0].body), (QJsonObject{{"email", "ann@example.com"}, {"password", " pw "}, {"returnSecureToken", true}}));
    EXPECT_EQ(jsonOf(sent[1].body), (QJsonObject{{"email", "bob@example.com"}, {"password", "secret"}, {"returnSecureToken", true}}));
    EXPECT_EQ(jsonOf(sent[2].body), (QJsonObject{{"postBody", "id_token=g.jwt&providerId=google.com"},
                                                 {"requestUri", "http://localhost"},
                                                 {"returnSecureToken", true},
                                                 {"returnIdpCredential", true}}));
    EXPECT_EQ(jsonOf(sent[3].body).value("postBody").toString(), "id_token=a.jwt&providerId=apple.com&nonce=raw-nonce");
    EXPECT_EQ(jsonOf(sent[4].body), (QJsonObject{{"idToken", "id"}}));
    EXPECT_EQ(jsonOf(sent[5].body), (QJsonObject{{"requestType", "PASSWORD_RESET"}, {"email", "ann@example.com"}}));
    EXPECT_EQ(jsonOf(sent[6].body), (QJsonObject{{"requestType", "VERIFY_EMAIL"}, {"idToken", "id"}}));
    const QUrlQuery form(QString::fromLatin1(sent[7].body));
    EXPECT_EQ(form.queryItemValue(QStringLiteral("grant_type")), "refresh_token");
    EXPECT_EQ(form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded), "r+t/=");
}

struct FailureCase {
    const char* name;
    int status;
    QByteArray body;
    QString code;
};

TEST_F(ClientFixture, FailuresBecomeOneCode) {
    const std::vector<FailureCase> cases{
        {"code, blank, colon and explanation", 400, R"({"error":{"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})", "WEAK_PASSWORD"},
        {"code and colon", 400, R"({"error":{"message":"TOO_MANY_ATTEMPTS_TRY_LATER:Access disabled"}})", "TOO_MANY_ATTEMPTS_TRY_LATER"},
        {"code alone", 400, R"({"error":{"message":"EMAIL_EXISTS"}})", "EMAIL_EXISTS"},
        {"no JSON body", 500, "Internal Server Error", "HTTP_500"},
        {"error not an object", 403, R"({"error":"denied"})", "HTTP_403"},
        {"empty message", 400, R"({"error":{"message":""}})", "HTTP_400"},
        {"message not a text", 400, R"({"error":{"message":42}})", "HTTP_400"},
        {"body a list", 502, R"([{"error":{"message":"X"}}])", "HTTP_502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue({c.status, c.body});
        EXPECT_EQ(codeOf(client.signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pw"))), c.code);
    }
}

TEST_F(ClientFixture, AnswersAreReadStrictly) {
    server.enqueue({200, R"({"idToken":"i","refreshToken":"r"})"});
    const FirebaseSession bare = runTask(client.signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    EXPECT_EQ(bare.email, QString());
    EXPECT_FALSE(bare.emailVerified);

    server.enqueue({200, R"({"idToken":"i","refreshToken":"r","email":"a@b.c","emailVerified":"true"})"});
    const FirebaseSession textTrue = runTask(client.signUp(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    EXPECT_EQ(textTrue.email, "a@b.c");
    EXPECT_FALSE(textTrue.emailVerified);

    server.enqueue({200, R"({"idToken":"i","refreshToken":"r","emailVerified":true})"});
    EXPECT_TRUE(runTask(client.signUp(QStringLiteral("a@b.c"), QStringLiteral("pw"))).emailVerified);

    const std::vector<std::pair<QByteArray, QString>> badSignIns{
        {R"({"idToken":"","refreshToken":"r"})", "BAD_RESPONSE"},
        {R"({"idToken":"i","refreshToken":7})", "BAD_RESPONSE"},
        {"not json", "BAD_RESPONSE"},
    };
    for (const auto& [body, code] : badSignIns) {
        server.enqueue({200, body});
        EXPECT_EQ(codeOf(client.signInWithGoogleIdToken(QStringLiteral("g"))), code) << body.constData();
    }

    const std::vector<std::pair<QByteArray, QString>> badLookups{
        {R"({"users":[]})", "USER_NOT_FOUND"},
        {R"({"users":[1]})", "USER_NOT_FOUND"},
        {R"({})", "USER_NOT_FOUND"},
    };
    for (const auto& [body, code] : badLookups) {
        server.enqueue({200, body});
        EXPECT_EQ(codeOf(client.lookup(QStringLiteral("i"))), code) << body.constData();
    }
    server.enqueue({200, R"({"users":[{"emailVerified":true,"providerUserInfo":[{"providerId":"password"},{"x":1},"s",{"providerId":5},{"providerId":"google.com"}]}]})"});
    const FirebaseLookup lookup = runTask(client.lookup(QStringLiteral("i")));
    EXPECT_TRUE(lookup.emailVerified);
    EXPECT_EQ(lookup.providerIds, (QStringList{"password", "google.com"}));

    server.enqueue({200, R"({"id_token":"n","refresh_token":"m"})"});
    const FirebaseTokens tokens = runTask(client.refreshIdToken(QStringLiteral("r")));
    EXPECT_EQ(tokens.idToken, "n");
    EXPECT_EQ(tokens.refreshToken, "m");
    server.enqueue({200, R"({"id_token":"n"})"});
    EXPECT_EQ(codeOf(client.refreshIdToken(QStringLiteral("r"))), "BAD_RESPONSE");
}

TEST_F(ClientFixture, NoAnswerIsNetwork) {
    server.enqueue({0, {}, true});
    const SharedFuture<FirebaseSession> call = share(client.signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    server.waitForRequests(1);
    time->advance(FirebaseRestClient::kReceiveTimeout - std::chrono::milliseconds(1));
    EXPECT_FALSE(call.isCompleted());
    time->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(codeOf(call.wait()), "network");

    FirebaseRestClient unreachable{IdentityEndpoints{QUrl(QStringLiteral("http://127.0.0.1:1")), QUrl(QStringLiteral("http://127.0.0.1:1")), kApiKey}, time, time};
    EXPECT_EQ(codeOf(unreachable.sendPasswordResetEmail(QStringLiteral("a@b.c"))), "network");
}

} // namespace
} // namespace ravolin
