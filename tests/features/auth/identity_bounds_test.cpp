#include "core/async/run_task.h"
#include "features/auth/data/firebase_rest_client.h"
#include "features/auth/data/auth_failure.h"
#include "features/auth/data/firebase_rest_exception.h"
#include "support/log_capture.h"
#include "support/fake_time.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <gtest/gtest.h>

namespace ravolin {
namespace {

using namespace std::chrono_literals;
using testbackend::Fault;

const QString kSignIn = QStringLiteral("/identity/v1/accounts:signInWithPassword");
const QString kRefresh = QStringLiteral("/securetoken/v1/token");

// The identity client against the backend's emulator, told to misbehave.
struct IdentityBoundsTest : ::testing::Test {
    IdentityBoundsTest() {
        backend.start();
        elsewhere.start();
        client = std::make_unique<FirebaseRestClient>(
            IdentityEndpoints{backend.identityBaseUrl(), backend.secureTokenBaseUrl(), QStringLiteral("key")}, time, time);
    }

    QString codeOf(const std::function<QCoro::Task<>()>& call) {
        try {
            runTask(call());
        } catch (const FirebaseRestException& e) {
            return e.code();
        }
        return QStringLiteral("<no failure>");
    }

    std::shared_ptr<test::FakeTime> time = std::make_shared<test::FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    testbackend::TestBackend elsewhere{testbackend::TestBackend::Options{{}, time, time, {}}};
    std::unique_ptr<FirebaseRestClient> client;
};

} // namespace

TEST_F(IdentityBoundsTest, ARedirectIsTheCallsHttpFailureAndTheCredentialsStayPut) {
    const auto signIn = [this]() -> QCoro::Task<> {
        co_await client->signInWithPassword(QStringLiteral("ann@example.test"), QStringLiteral("secret"));
    };
    const auto refresh = [this]() -> QCoro::Task<> { co_await client->refreshIdToken(QStringLiteral("refresh-token")); };
    for (const int status : {301, 302, 307, 308}) {
        backend.failNext(Fault::redirecting(kSignIn, status, QUrl(elsewhere.baseUrl().toString() + kSignIn)));
        EXPECT_EQ(codeOf(signIn).toStdString(), QStringLiteral("HTTP_%1").arg(status).toStdString());
        backend.failNext(Fault::redirecting(kRefresh, status, QUrl(elsewhere.baseUrl().toString() + kRefresh)));
        EXPECT_EQ(codeOf(refresh).toStdString(), QStringLiteral("HTTP_%1").arg(status).toStdString());
    }
    // Neither the password nor the refresh token reached the other host.
    EXPECT_TRUE(elsewhere.received().isEmpty());
}

TEST_F(IdentityBoundsTest, AnAnswerTooLargeOrUnreadableIsABadResponse) {
    const auto signIn = [this]() -> QCoro::Task<> {
        co_await client->signInWithPassword(QStringLiteral("ann@example.test"), QStringLiteral("secret"));
    };
    // A good sign-in answer, padded with whitespace to size bytes: only its size can refuse it.
    const auto answerOf = [](qint64 size) {
        QByteArray answer = QByteArrayLiteral(R"({"idToken":"id","refreshToken":"refresh","email":"ann@example.test"})");
        return answer.leftJustified(size, ' ');
    };
    const HttpHeaders json{{"Content-Type", "application/json"}};
    // The identity answers share the API's cap, written out: a changed cap must show here.
    constexpr qint64 kCap = 8 * 1024 * 1024;
    struct Case {
        const char* name;
        HttpHeaders headers;
        QByteArray body;
        QString code;
    };
    const Case cases[] = {
        {"at the cap", json, answerOf(kCap), QStringLiteral("<no failure>")},
        {"just over the cap", json, answerOf(kCap + 1), QStringLiteral("BAD_RESPONSE")},
        {"not gzip", {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}}, QByteArrayLiteral("not gzip"),
         QStringLiteral("BAD_RESPONSE")},
    };
    for (const Case& c : cases) {
        backend.failNext(Fault::answeringRaw(kSignIn, 200, c.headers, c.body));
        EXPECT_EQ(codeOf(signIn), c.code) << c.name;
    }
}

TEST_F(IdentityBoundsTest, ATricklingAnswerEndsAtTheDeadlineAsANetworkFailure) {
    backend.failNext(Fault::streaming(kSignIn, QByteArrayLiteral(" "), 1000, 5s));
    QString code;
    bool done = false;
    [](FirebaseRestClient& client, QString& code, bool& done) -> QCoro::Task<> {
        try {
            co_await client.signInWithPassword(QStringLiteral("ann@example.test"), QStringLiteral("secret"));
        } catch (const FirebaseRestException& e) {
            code = e.code();
        }
        done = true;
    }(*client, code, done);
    std::chrono::milliseconds moved{0};
    while (!done && moved < 10min) {
        time->advance(5s);
        moved += 5s;
        test::waitUntil([] { return false; }, 30ms);
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(code, QStringLiteral("network"));
    // Connect, send and receive timeouts added up: 15 s + 20 s + 15 s.
    EXPECT_LE(moved, 50s);
}

TEST_F(IdentityBoundsTest, AServerCodeReachesTheLogCutShortAndWithoutControlCharacters) {
    const QString forged = QStringLiteral("EVIL\nrefresh_new_token_stored") + QString(5000, QLatin1Char('X'));
    backend.failNext(Fault::answering(kSignIn, 400, QJsonDocument(QJsonObject{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), forged}}}})));
    const auto signIn = [this]() -> QCoro::Task<> {
        co_await client->signInWithPassword(QStringLiteral("ann@example.test"), QStringLiteral("secret"));
    };
    const QString code = codeOf(signIn);
    ASSERT_TRUE(code.startsWith(QStringLiteral("EVIL\n")));
    test::LogCapture log;
    EXPECT_EQ(mapFirebaseCode(code), AuthFailureCode::signInFailed);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("firebase rest error (EVIL?refresh_new_token_stored")));
    EXPECT_LT(log.lines().front().size(), 150);
}

} // namespace ravolin
