/*
 * Covers the test backend's own promises: token rotation and expiry, closed accounts, profile
 * changes, error bodies, the control paths, the loopback-only listener, delayed answers, storage
 * and the command line tool. Most tests go through a real HttpTransport to a backend in the same
 * process and compare status and body. Backend and transport share one fake clock, so lifetimes
 * and delays pass when a test advances it. The storage test builds backends of its own on a file,
 * and the last test runs the tool as a separate process.
 */
#include "core/async/run_task.h"
#include "backend_answer.h"
#include "core/net/http_transport.h"
#include "server/backend_database.h"
#include "support/fake_time.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace ravolin;
using namespace ravolin::testbackend;
using namespace std::chrono_literals;

namespace {

using Answer = test::BackendAnswer;

class TestBackendTest : public ::testing::Test {
protected:
    TestBackendTest() {
        backend = std::make_unique<TestBackend>(TestBackend::Options{{}, time, time, {}});
        backend->start();
        // The base URL is read from the running backend, so start() has to come first.
        transport = std::make_unique<HttpTransport>(backend->baseUrl(), HttpTimeouts{}, time, time);
    }

    // Without an access token no Authorization header is sent at all, which is how the tests make
    // an anonymous request. An error status comes back as an Answer, while a broken connection
    // surfaces as a thrown HttpFailure.
    Answer call(const char* method, const QString& path, std::optional<QJsonObject> body = std::nullopt,
                const std::optional<QString>& accessToken = std::nullopt, QList<std::pair<QString, QString>> query = {}) {
        HttpHeaders headers;
        if (accessToken) {
            headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken->toUtf8()});
        }
        return test::askBackend(*transport, HttpRequest{method, path, query, headers, body});
    }

    // Sends the refresh token in the body and no access token, since a client refreshes when its
    // access token may already be useless.
    Answer refresh(const QString& refreshToken) {
        return call("POST", QStringLiteral("/v1/auth/refresh"), QJsonObject{{QStringLiteral("refreshToken"), refreshToken}});
    }

    // Declared first and destroyed last. The transport below goes before the backend it is
    // connected to, because members are destroyed in reverse order.
    std::shared_ptr<test::FakeTime> time = std::make_shared<test::FakeTime>();
    std::unique_ptr<TestBackend> backend;
    std::unique_ptr<HttpTransport> transport;
};

} // namespace

TEST_F(TestBackendTest, RefreshTokensRotateAndARotatedOneStaysValidForTheGracePeriodOnly) {
    const SeededUser user = backend->addUser({QStringLiteral("ada@example.test"), {}, {}});
    const IssuedTokens first = backend->issueSession(user.id);

    const Answer second = refresh(first.refreshToken);
    ASSERT_EQ(second.status, 200);
    const QString rotated = second.body.value(QStringLiteral("refreshToken")).toString();
    EXPECT_NE(rotated, first.refreshToken);
    EXPECT_EQ(second.body.value(QStringLiteral("userId")).toInteger(), user.id);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, second.body.value(QStringLiteral("accessToken")).toString()).status,
              200);

    // A repeated refresh whose answer was lost still works within the grace period...
    time->advance(59s);
    // The first token is presented a second time, 59 seconds after it was replaced, and still
    // earns a new pair. The next test shows that 61 seconds is too late.
    const Answer repeated = refresh(first.refreshToken);
    ASSERT_EQ(repeated.status, 200);
    const QString current = repeated.body.value(QStringLiteral("refreshToken")).toString();
    // ...and the pair of the lost answer is retired: one chain of tokens lives on, never two.
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, second.body.value(QStringLiteral("accessToken")).toString()).status,
              401);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, repeated.body.value(QStringLiteral("accessToken")).toString()).status,
              200);
    const Answer next = refresh(current);
    ASSERT_EQ(next.status, 200);

    // Logging out ends the session with every token it ever had.
    const QString last = next.body.value(QStringLiteral("refreshToken")).toString();
    EXPECT_EQ(call("POST", QStringLiteral("/v1/auth/logout"), QJsonObject{{QStringLiteral("refreshToken"), last}}).status, 204);
    // The newest token of the chain is dead after logout and gets the same 401 as a token that
    // never existed. A body without the key is a malformed request instead and gets 400.
    EXPECT_EQ(refresh(last).status, 401);
    EXPECT_EQ(refresh(QStringLiteral("rt_unknown")).status, 401);
    EXPECT_EQ(call("POST", QStringLiteral("/v1/auth/refresh"), QJsonObject{}).status, 400);
}

TEST_F(TestBackendTest, AUsedRefreshTokenThatComesBackEndsTheWholeSession) {
    const SeededUser user = backend->addUser({QStringLiteral("ada@example.test"), {}, {}});
    struct Case {
        const char* name;
        // Answers the token presented again, after the session moved on from it.
        std::function<QString(const IssuedTokens& first, const Answer& second)> replayed;
    };
    // Each case returns a token that the session has already left behind. The lambdas work on the
    // fixture by reference, so they may move the clock or send requests before they return.
    const Case cases[] = {
        // A copied token, used after its grace period.
        {"after the grace period",
         [&](const IssuedTokens& first, const Answer&) {
             time->advance(61s);
             return first.refreshToken;
         }},
        // The pair of a lost answer that a repeat retired.
        {"retired by a repeat",
         [&](const IssuedTokens& first, const Answer& second) {
             // The clock stands still in this case, so the second token is not refused for its
             // age. The answer to this repeat is not needed; only its effect on the second pair
             // matters.
             refresh(first.refreshToken);
             return second.body.value(QStringLiteral("refreshToken")).toString();
         }},
    };
    for (const Case& c : cases) {
        const IssuedTokens first = backend->issueSession(user.id);
        const Answer second = refresh(first.refreshToken);
        ASSERT_EQ(second.status, 200) << c.name;
        // The session moves on once more, so there is a token newer than the replayed one in both
        // cases, and its fate can be checked.
        const Answer third = refresh(second.body.value(QStringLiteral("refreshToken")).toString());
        const QString replayed = c.replayed(first, second);
        // The replay has to come before the checks below, because presenting the old token is what
        // ends the session. Asserted, since those checks mean nothing if the replay was accepted.
        ASSERT_EQ(refresh(replayed).status, 401) << c.name;
        // Every token issued from the session is dead, the newest included.
        EXPECT_EQ(refresh(third.body.value(QStringLiteral("refreshToken")).toString()).status, 401) << c.name;
        EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, third.body.value(QStringLiteral("accessToken")).toString()).status,
                  401)
            << c.name;
    }
    // Other sessions of the user are not touched.
    const IssuedTokens other = backend->issueSession(user.id);
    EXPECT_EQ(refresh(other.refreshToken).status, 200);
}

TEST_F(TestBackendTest, AccessTokensAreCheckedOnEveryAuthenticatedEndpoint) {
    const SeededUser user = backend->addUser({QStringLiteral("ada@example.test"), {}, QStringLiteral("Ada")});
    const IssuedTokens tokens = backend->issueSession(user.id);

    const Answer me = call("GET", QStringLiteral("/v1/me"), std::nullopt, tokens.accessToken);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body.value(QStringLiteral("id")).toInteger(), user.id);
    EXPECT_EQ(me.body.value(QStringLiteral("email")), QStringLiteral("ada@example.test"));
    EXPECT_EQ(me.body.value(QStringLiteral("displayName")), QStringLiteral("Ada"));
    // These are the defaults of an account that was given only an email and a name. The phone must
    // be present as null: a missing key would be undefined and fail the check.
    EXPECT_EQ(me.body.value(QStringLiteral("showPresence")), true);
    EXPECT_TRUE(me.body.value(QStringLiteral("contactPhone")).isNull());
    EXPECT_EQ(me.body.value(QStringLiteral("stats")).toObject().value(QStringLiteral("friends")), 0);

    EXPECT_EQ(call("GET", QStringLiteral("/v1/me")).status, 401);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, QStringLiteral("at_forged")).status, 401);
    // Exactly fifteen minutes is already too late, so the end of the lifetime is not part of it.
    time->advance(15min);
    const Answer expired = call("GET", QStringLiteral("/v1/me"), std::nullopt, tokens.accessToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.errorCode(), QStringLiteral("UNAUTHORIZED"));

    // Issued after the clock moved, so this token is not old. Its 401 can only come from the
    // forced expiry on the next line.
    const IssuedTokens fresh = backend->issueSession(user.id);
    backend->accounts().expireAccessTokens();
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, fresh.accessToken).status, 401);
}

TEST_F(TestBackendTest, AClosedAccountIsRefusedWithItsCode) {
    for (const auto& [status, code] : {std::pair{UserStatus::banned, QStringLiteral("ACCOUNT_BANNED")},
                                       std::pair{UserStatus::deleted, QStringLiteral("ACCOUNT_DELETED")}}) {
        // The address is built from the expected code, which gives the two rounds different users.
        const SeededUser user = backend->addUser({code + QStringLiteral("@example.test"), {}, {}});
        const IssuedTokens tokens = backend->issueSession(user.id);
        // The tokens exist before the status changes. Both kinds must then be refused with 403 and
        // the account's code, so a client can tell a closed account from a stale session.
        backend->accounts().setStatus(user.id, status);
        const Answer me = call("GET", QStringLiteral("/v1/me"), std::nullopt, tokens.accessToken);
        EXPECT_EQ(me.status, 403);
        EXPECT_EQ(me.errorCode(), code);
        const Answer renewed = refresh(tokens.refreshToken);
        EXPECT_EQ(renewed.status, 403);
        EXPECT_EQ(renewed.errorCode(), code);
    }

    // Deleting one's own account ends its sessions.
    const SeededUser leaving = backend->addUser({QStringLiteral("leaving@example.test"), {}, {}});
    const IssuedTokens tokens = backend->issueSession(leaving.id);
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/me"), std::nullopt, tokens.accessToken).status, 204);
    // A user who deletes the account gets 401 here, not the 403 with ACCOUNT_DELETED that a status
    // set from outside gives: the sessions are gone, so the token no longer leads to an account.
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, tokens.accessToken).status, 401);
    EXPECT_EQ(refresh(tokens.refreshToken).status, 401);
}

TEST_F(TestBackendTest, AProfileChangeAppliesAllOfItsKeysOrNone) {
    const SeededUser user = backend->addUser({QStringLiteral("ada@example.test"), {}, {}});
    const IssuedTokens tokens = backend->issueSession(user.id);
    // A valid change of several keys at once. The name is sent with spaces around it and stored
    // without them, and null is accepted for the avatar.
    const Answer changed = call("PATCH", QStringLiteral("/v1/me"),
                                QJsonObject{{QStringLiteral("displayName"), QStringLiteral("  Ada L. ")},
                                            {QStringLiteral("bio"), QStringLiteral("Engines")},
                                            {QStringLiteral("showPresence"), false},
                                            {QStringLiteral("avatarMediaId"), QJsonValue::Null}},
                                tokens.accessToken);
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body.value(QStringLiteral("displayName")), QStringLiteral("Ada L."));
    EXPECT_EQ(changed.body.value(QStringLiteral("bio")), QStringLiteral("Engines"));
    EXPECT_EQ(changed.body.value(QStringLiteral("showPresence")), false);

    // The first entry is the one that tests all or none: its bio is valid and its name is not, so
    // a bio of "x" afterwards would mean half a change was applied. The others are a string in
    // place of a boolean, a name of 65 characters, and a null name, which is refused although the
    // avatar may be null.
    const QJsonObject refused[] = {
        {{QStringLiteral("bio"), QStringLiteral("x")}, {QStringLiteral("displayName"), 5}},
        {{QStringLiteral("showPresence"), QStringLiteral("no")}},
        {{QStringLiteral("displayName"), QString(65, QLatin1Char('a'))}},
        {{QStringLiteral("displayName"), QJsonValue::Null}},
    };
    for (const QJsonObject& change : refused) {
        const Answer answer = call("PATCH", QStringLiteral("/v1/me"), change, tokens.accessToken);
        EXPECT_EQ(answer.status, 400) << QJsonDocument(change).toJson().constData();
        EXPECT_EQ(answer.errorCode(), QStringLiteral("VALIDATION_FAILED"));
    }
    // Read back with a new request, since the refusals alone do not show that nothing was stored.
    const Answer after = call("GET", QStringLiteral("/v1/me"), std::nullopt, tokens.accessToken);
    EXPECT_EQ(after.body.value(QStringLiteral("bio")), QStringLiteral("Engines"));
    EXPECT_EQ(after.body.value(QStringLiteral("displayName")), QStringLiteral("Ada L."));
}

TEST_F(TestBackendTest, UnknownPathsWrongMethodsAndBadBodiesGetTheErrorBody) {
    EXPECT_EQ(call("GET", QStringLiteral("/v1/nowhere")).errorCode(), QStringLiteral("NOT_FOUND"));
    // Sent without a token, yet answered with 405 rather than 401: the method is judged before the
    // credentials. The unknown path above gets its NOT_FOUND in the same way.
    const Answer wrongMethod = call("PUT", QStringLiteral("/v1/me"), QJsonObject{});
    EXPECT_EQ(wrongMethod.status, 405);
    EXPECT_EQ(wrongMethod.errorCode(), QStringLiteral("METHOD_NOT_ALLOWED"));
    // No body is sent at all, which counts as a bad request.
    const Answer notJson = call("POST", QStringLiteral("/v1/auth/refresh"));
    EXPECT_EQ(notJson.status, 400);
    EXPECT_EQ(notJson.errorCode(), QStringLiteral("BAD_REQUEST"));
}

TEST_F(TestBackendTest, TheControlInterfaceSeedsInjectsFaultsAndShowsWhatArrived) {
    const Answer seeded = call("POST", QStringLiteral("/_control/users"),
                               QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@example.test")}});
    ASSERT_EQ(seeded.status, 201);
    const qint64 userId = seeded.body.value(QStringLiteral("id")).toInteger();
    // No password was given, so the backend made one and returns it in the answer.
    EXPECT_GE(seeded.body.value(QStringLiteral("password")).toString().size(), 12);
    // The same address a second time is a conflict and creates no second account.
    EXPECT_EQ(call("POST", QStringLiteral("/_control/users"), QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@example.test")}})
                  .status,
              409);
    const Answer session = call("POST", QStringLiteral("/_control/sessions"), QJsonObject{{QStringLiteral("userId"), userId}});
    ASSERT_EQ(session.status, 201);
    const QString accessToken = session.body.value(QStringLiteral("accessToken")).toString();

    // Two failures with a wait, then the real answer.
    EXPECT_EQ(call("POST", QStringLiteral("/_control/faults"),
                   QJsonObject{{QStringLiteral("path"), QStringLiteral("/v1/me")},
                               {QStringLiteral("count"), 2},
                               {QStringLiteral("status"), 429},
                               {QStringLiteral("code"), QStringLiteral("RATE_LIMITED")},
                               {QStringLiteral("retryAfter"), 7}})
                  .status,
              204);
    // The fault was set with a count of 2, so it answers exactly these two requests, each with the
    // chosen status, code and wait. The request after the loop gets through to the real answer.
    for (int i = 0; i < 2; ++i) {
        const Answer limited = call("GET", QStringLiteral("/v1/me"), std::nullopt, accessToken);
        EXPECT_EQ(limited.status, 429);
        EXPECT_EQ(limited.errorCode(), QStringLiteral("RATE_LIMITED"));
        EXPECT_EQ(limited.header("retry-after"), QByteArrayLiteral("7"));
    }
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, accessToken).status, 200);

    // A closed account, a dropped connection.
    EXPECT_EQ(call("POST", QStringLiteral("/_control/users/%1/status").arg(userId), QJsonObject{{QStringLiteral("status"), QStringLiteral("banned")}})
                  .status,
              204);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), std::nullopt, accessToken).status, 403);
    // From here the next request to this path has its connection cut instead of being answered.
    // The account is still banned, but no 403 arrives.
    call("POST", QStringLiteral("/_control/faults"), QJsonObject{{QStringLiteral("path"), QStringLiteral("/v1/me")}, {QStringLiteral("cutShort"), true}});
    try {
        call("GET", QStringLiteral("/v1/me"), std::nullopt, accessToken);
        // Reached only if the call returned normally. The expected way out is the exception, whose
        // type must say connection error and not an HTTP status.
        FAIL() << "the connection was not cut";
    } catch (const HttpFailure& failure) {
        EXPECT_EQ(failure.type(), HttpFailureType::connectionError);
    }

    // What arrived, control requests aside, with its headers and body.
    const Answer log = call("GET", QStringLiteral("/_control/requests"), std::nullopt, std::nullopt,
                            {{QStringLiteral("path"), QStringLiteral("/v1/me")}});
    const QJsonArray requests = log.body.value(QStringLiteral("requests")).toArray();
    // Two limited requests, one that succeeded, one refused for the ban and one cut short make
    // five. Requests answered by a fault are logged too, while those to the control paths are not.
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[0].toObject().value(QStringLiteral("method")), QStringLiteral("GET"));
    // Credentials never leave through the log.
    EXPECT_EQ(requests[0].toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("authorization")),
              QStringLiteral("<redacted>"));
    // Searches the whole log, not just the header checked above, so the token may not turn up in a
    // url or a body either.
    EXPECT_FALSE(QJsonDocument(log.body).toJson().contains(accessToken.toUtf8()));
    const QString password = QStringLiteral("correct horse battery");
    const QString signIn = QStringLiteral("/identity/v1/accounts:signInWithPassword");
    // The answer is ignored: whether this password is right does not matter, only what the log
    // keeps of the request.
    call("POST", signIn, QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@example.test")}, {QStringLiteral("password"), password}});
    const Answer signInLog = call("GET", QStringLiteral("/_control/requests"), std::nullopt, std::nullopt, {{QStringLiteral("path"), signIn}});
    const QString loggedBody =
        signInLog.body.value(QStringLiteral("requests")).toArray().first().toObject().value(QStringLiteral("body")).toString();
    // The body is still useful in the log: the email stays readable and only the password is
    // replaced by the marker.
    EXPECT_TRUE(loggedBody.contains(QStringLiteral("demo@example.test")));
    EXPECT_FALSE(loggedBody.contains(password));
    EXPECT_TRUE(loggedBody.contains(QStringLiteral("<redacted>")));
    // The five requests from before plus the sign-in. The log requests in between were control
    // requests and add nothing.
    EXPECT_EQ(backend->received().size(), 6);
    // Clearing over HTTP empties the same list that received() returns, and the DELETE itself does
    // not enter it.
    EXPECT_EQ(call("DELETE", QStringLiteral("/_control/requests")).status, 204);
    EXPECT_TRUE(backend->received().isEmpty());
}

TEST_F(TestBackendTest, NothingButTheLoopbackAddressReachesIt) {
    std::optional<QHostAddress> outside;
    // Takes the first IPv4 address that other machines could use, if there is one.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol) {
            outside = address;
            break;
        }
    }
    if (!outside) {
        // Skipped rather than passed, because without such an address nothing would have been
        // tested.
        GTEST_SKIP() << "this machine has no address but the loopback one";
    }
    QTcpSocket socket;
    socket.connectToHost(*outside, backend->port());
    // A refused connection and one that gets no reply within five seconds both give false, so
    // either way of being unreachable passes.
    EXPECT_FALSE(socket.waitForConnected(5000));
}

TEST_F(TestBackendTest, ADelayedAnswerFollowsTheBackendsClock) {
    backend->failNext(Fault::delayed(QStringLiteral("/v1/nowhere"), 3s));
    // Empty until the request ends with a failure. A failure without a response is stored as -1,
    // so it cannot be mistaken for an HTTP status.
    std::optional<int> status;
    // The coroutine runs on after this statement, when the lambda object is already gone, so
    // captures would dangle. References passed as parameters are kept in the coroutine's frame,
    // and they point to the transport and the status, which belong to the fixture and the test.
    [](HttpTransport& client, std::optional<int>& answered) -> QCoro::Task<> {
        try {
            co_await client.send(HttpRequest{"GET", QStringLiteral("/v1/nowhere"), {}, {}, std::nullopt}, CancelToken());
        } catch (const HttpFailure& failure) {
            // The 404 reaches the client as a thrown HttpFailure that carries the response, which
            // is why the status is picked up here. A success would leave it empty.
            answered = failure.response() ? failure.response()->status : -1;
        }
    }(*transport, status);
    // The request must have arrived before the clock moves, or the delay would start from a later
    // time than the test counts on.
    ASSERT_TRUE(test::waitUntil([&] { return !backend->received().isEmpty(); }));

    time->advance(2999ms);
    // One millisecond short of the three seconds, the answer is still held. The next step makes
    // 2999 + 1 = 3000 and releases it within advance() itself, so no wait is needed before the
    // second count.
    EXPECT_EQ(backend->heldAnswers(), 1);
    time->advance(1ms);
    EXPECT_EQ(backend->heldAnswers(), 0);
    // Being released is not yet being received: the answer still has to cross the socket, so the
    // client's side is awaited.
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    // The delay changes when the answer comes and not what it is: the path is unknown, so it is
    // still a 404.
    EXPECT_EQ(status, 404);
}

TEST_F(TestBackendTest, ItsOwnSqliteFileKeepsAccountsAndNeverAToken) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("backend.db"));
    SeededUser user;
    IssuedTokens tokens;
    {
        // The inner scope destroys the first backend before the second opens the same file, so
        // what the second one knows must come from disk.
        TestBackend first(TestBackend::Options{path, time, time, {}});
        user = first.addUser({QStringLiteral("kept@example.test"), QStringLiteral("correct horse"), {}});
        tokens = first.issueSession(user.id);
        // Uses up the refresh token once, so the file holds a token that was already rotated.
        first.accounts().refresh(tokens.refreshToken);
    }
    TestBackend second(TestBackend::Options{path, time, time, {}});
    EXPECT_EQ(second.accounts().account(user.id).value(QStringLiteral("email")), QStringLiteral("kept@example.test"));
    // The same token is accepted again because the clock has not moved and the grace period still
    // runs. The rotation and its time must therefore have survived the restart.
    EXPECT_TRUE(std::holds_alternative<IssuedTokens>(second.accounts().refresh(tokens.refreshToken)));

    QByteArray stored;
    // SQLite may keep recent writes in the "-wal" file beside the database until they are moved
    // over, so both are searched. A file that cannot be opened is passed over.
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
        QFile database(file);
        if (database.open(QIODevice::ReadOnly)) {
            stored += database.readAll();
        }
    }
    // The checks below would pass on an empty buffer, so something must have been read first.
    ASSERT_FALSE(stored.isEmpty());
    // The raw bytes are searched for the refresh token, the access token and the password as the
    // user holds them; none may appear in that form.
    EXPECT_FALSE(stored.contains(tokens.refreshToken.toUtf8()));
    EXPECT_FALSE(stored.contains(tokens.accessToken.toUtf8()));
    EXPECT_FALSE(stored.contains("correct horse"));
}

TEST(TestBackendTool, PrintsItsPortFirstAndTheDemoAccountNextAndLeavesNothingBehindWhenTerminated) {
    // The tool's temporary database goes into a folder of the test's own.
    QTemporaryDir temporary;
    // Starts from the full environment and changes one variable, so the tool still finds what it
    // needs to run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    QProcess tool;
    tool.setProcessEnvironment(environment);
    // Port 0 lets the system pick a free port, so the test can run beside others; the real number
    // is known only from the tool's output.
    tool.start(QStringLiteral(RAVOLIN_TESTBACKEND_PATH),
               {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo-user"), QStringLiteral("demo@example.test")});
    QByteArray output;
    // Output can arrive in pieces, so it is collected until two line ends are there. The loop also
    // stops when nothing comes for ten seconds or the tool has exited, and the checks below then
    // report it.
    while (output.count('\n') < 2 && tool.waitForReadyRead(10000)) {
        output += tool.readAllStandardOutput();
    }
    const QList<QByteArray> lines = output.split('\n');
    ASSERT_GE(lines.size(), 2);
    bool isNumber = false;
    // toUInt() gives 0 for text that is not a number, so the flag tells a bad line from a real
    // value. A port of 0 is refused too, since the tool must print the port it was given and not
    // the one asked for.
    const uint port = lines[0].toUInt(&isNumber);
    EXPECT_TRUE(isNumber && port > 0 && port < 65536);
    // The second line has three parts separated by single spaces: a label, the address and the
    // password, so a script can split it the same way.
    const QList<QByteArray> demo = lines[1].split(' ');
    ASSERT_EQ(demo.size(), 3);
    EXPECT_EQ(demo[0], "demo-user");
    EXPECT_EQ(demo[1], "demo@example.test");
    EXPECT_GE(demo[2].size(), 12);
    // Checked while the tool runs. Without this, an empty folder at the end could also mean that
    // the database was put somewhere else.
    EXPECT_FALSE(QDir(temporary.path()).isEmpty()) << "the database was not made in TMPDIR";

    // On Unix this sends SIGTERM, which ends a process that does not handle it and is reported as
    // a crash exit. A normal exit with code 0 therefore shows that the tool caught the signal and
    // shut down by itself, which gives it the chance to remove its database.
    tool.terminate();
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty()) << "the temporary database was left behind";
}
