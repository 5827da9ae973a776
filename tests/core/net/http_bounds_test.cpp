#include "core/async/run_task.h"
#include "net_fixture.h"

#include <QJsonArray>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;
using testbackend::Fault;

namespace {

const QString kMe = QStringLiteral("/v1/me");
const QString kMoved = QStringLiteral("/v1/moved");
const QString kTarget = QStringLiteral("/v1/target");
// Every redirect status a server may answer with.
const int kRedirectStatuses[] = {301, 302, 303, 307, 308};

// What servers answer with when they bend the rules: redirects, endless or oversized
// bodies, bodies that do not decompress.
class HttpBoundsTest : public NetTest {
protected:
    // The failure's type; none for a success or a failure of another kind.
    static std::optional<HttpFailureType> outcomeOf(const std::exception_ptr& error) {
        if (!error) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(error);
        } catch (const HttpFailure& failure) {
            return failure.type();
        } catch (...) {
            return std::nullopt;
        }
    }

    // Lets the bytes the backend wrote reach the client. Time does not move meanwhile:
    // it only gives the sockets a turn.
    static void letBytesFlow() { waitUntil([] { return false; }, 30ms); }

    // Moves fake time in steps of step, letting bytes flow after each, until done holds
    // or limit has passed; answers the fake time moved.
    std::chrono::milliseconds advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds step,
                                           std::chrono::milliseconds limit) {
        std::chrono::milliseconds moved{0};
        while (!done() && moved < limit) {
            time->advance(step);
            moved += step;
            letBytesFlow();
        }
        return moved;
    }
};

} // namespace

TEST_F(HttpBoundsTest, ARedirectIsTheFailureOfItsStatusAndNothingFollowsIt) {
    signIn();
    testbackend::TestBackend elsewhere(testbackend::TestBackend::Options{{}, time, time, {}});
    elsewhere.start();
    struct Target {
        const char* name;
        QUrl url;
        const testbackend::TestBackend* server;
    };
    const Target targets[] = {
        {"same host", QUrl(backend->baseUrl().toString() + kTarget), backend.get()},
        {"another host", QUrl(elsewhere.baseUrl().toString() + kTarget), &elsewhere},
    };
    for (const Target& target : targets) {
        for (const int status : kRedirectStatuses) {
            for (const char* method : {"GET", "POST"}) {
                const std::string label = std::string(target.name) + " " + std::to_string(status) + " " + method;
                backend->failNext(Fault::redirecting(kMoved, status, target.url));
                std::optional<ApiError> error;
                try {
                    if (QByteArray(method) == "GET") {
                        runTask(client->get(kMoved));
                    } else {
                        runTask(client->post(kMoved, QJsonObject{{QStringLiteral("text"), QStringLiteral("hi")}}));
                    }
                } catch (const ApiError& caught) {
                    error = caught;
                }
                ASSERT_TRUE(error) << label << ": reported as a success";
                EXPECT_EQ(error->kind(), ApiErrorKind::http) << label;
                EXPECT_EQ(error->status(), status) << label;
                EXPECT_EQ(backend->received(kMoved).size(), 1) << label;
                // Neither the bearer token nor the body went anywhere else.
                EXPECT_TRUE(target.server->received(kTarget).isEmpty()) << label;
                backend->clearReceived();
            }
        }
    }
}

TEST_F(HttpBoundsTest, TheIdentityAndTokenTransportsFollowNoRedirectEither) {
    // Every client of the app sends through the transport; one without a base URL of its
    // own (the OAuth token request) included. Left to itself, Qt follows a POST's 301, 302
    // and 303 (as a GET) but not its 307 or 308: each status is tried.
    testbackend::TestBackend elsewhere(testbackend::TestBackend::Options{{}, time, time, {}});
    elsewhere.start();
    for (const int status : kRedirectStatuses) {
        backend->failNext(Fault::redirecting(QStringLiteral("/token"), status, QUrl(elsewhere.baseUrl().toString() + kTarget)));
        HttpTransport transport(QUrl(backend->baseUrl().toString() + QStringLiteral("/token")), HttpTimeouts{}, time, time);
        HttpRequest request{QByteArrayLiteral("POST"), QString(), {}, {}, std::nullopt,
                            HttpRequest::RawBody{QByteArrayLiteral("application/x-www-form-urlencoded"), QByteArrayLiteral("code=c")}};
        std::optional<HttpFailure> failure;
        try {
            runTask(transport.send(request, CancelToken()));
        } catch (const HttpFailure& caught) {
            failure = caught;
        }
        ASSERT_TRUE(failure) << status << ": reported as a success";
        EXPECT_EQ(failure->type(), HttpFailureType::badResponse) << status;
        ASSERT_TRUE(failure->response()) << status;
        EXPECT_EQ(failure->response()->status, status);
        // Neither the code nor anything else went to the other host.
        EXPECT_TRUE(elsewhere.received().isEmpty()) << status;
        elsewhere.clearReceived();
    }
}

TEST_F(HttpBoundsTest, AnAnswerOverItsSizeLimitIsAbortedWithAClearFailure) {
    const QByteArray exact = QByteArray(998, 'x').prepend('"').append('"');
    struct Case {
        const char* name;
        Fault fault;
        std::optional<HttpFailureType> failure;
    };
    const Case cases[] = {
        // Announced by its length: refused before the body comes.
        {"announced", Fault::answeringRaw(kMe, 200, {{"Content-Type", "application/json"}}, QByteArray(1001, ' ')),
         HttpFailureType::responseTooLarge},
        // No length: counted as it arrives.
        {"streamed", Fault::streaming(kMe, QByteArray(400, ' '), 4, 1ms), HttpFailureType::responseTooLarge},
        {"at the limit", Fault::answeringRaw(kMe, 200, {{"Content-Type", "application/json"}}, exact), std::nullopt},
        // An error answer is bounded too.
        {"error body", Fault::answeringRaw(kMe, 500, {{"Content-Type", "application/json"}}, QByteArray(5000, ' ')),
         HttpFailureType::responseTooLarge},
    };
    for (const Case& c : cases) {
        backend->failNext(c.fault);
        HttpRequest request{QByteArrayLiteral("GET"), kMe, {}, {}, std::nullopt};
        request.maxResponseBytes = 1000;
        auto sent = launch(client->transport().send(request, CancelToken()));
        advanceUntil([&] { return sent.done(); }, 1ms, 1s);
        ASSERT_TRUE(sent.done()) << c.name;
        if (c.failure) {
            EXPECT_EQ(outcomeOf(sent.error()), c.failure) << c.name;
        } else {
            EXPECT_EQ(sent.value().body, exact) << c.name;
        }
    }
}

TEST_F(HttpBoundsTest, TheDefaultCapTakesEightMebibytesAndNotAByteMore) {
    signIn();
    // Written out, not read from the transport: a changed cap must show here.
    constexpr qint64 kCap = 8 * 1024 * 1024;
    const HttpHeaders json{{"Content-Type", "application/json"}};
    // A JSON object padded with whitespace to size bytes: only its size can refuse it.
    const auto answerOf = [](qint64 size) { return QByteArrayLiteral("{}").leftJustified(size, ' '); };
    // Eight chunks of chunkBytes each, sent without a length.
    const auto streamOf = [](qint64 chunkBytes) { return Fault::streaming(kMe, QByteArray(chunkBytes, ' '), 8, 1ms); };
    constexpr qint64 kEighth = kCap / 8;
    struct Case {
        const char* name;
        Fault fault;
        qint64 size;
        std::optional<HttpFailureType> failure;
    };
    const Case cases[] = {
        {"announced at the cap", Fault::answeringRaw(kMe, 200, json, answerOf(kCap)), kCap, std::nullopt},
        {"announced just over", Fault::answeringRaw(kMe, 200, json, answerOf(kCap + 1)), kCap + 1,
         HttpFailureType::responseTooLarge},
        {"streamed at the cap", streamOf(kEighth), kCap, std::nullopt},
        {"streamed just over", streamOf(kEighth + 1), kCap + 8, HttpFailureType::responseTooLarge},
    };
    for (const Case& c : cases) {
        backend->failNext(c.fault);
        auto sent = launch(client->transport().send(HttpRequest{QByteArrayLiteral("GET"), kMe, {}, {}, std::nullopt}, CancelToken()));
        advanceUntil([&] { return sent.done(); }, 1ms, 10s);
        ASSERT_TRUE(sent.done()) << c.name;
        EXPECT_EQ(outcomeOf(sent.error()), c.failure) << c.name;
        if (!c.failure && !sent.failed()) {
            EXPECT_EQ(sent.value().body.size(), c.size) << c.name;
        }
    }

    // Through the API client the refusal is a failure, never a parsed answer.
    backend->failNext(Fault::answeringRaw(kMe, 200, json, answerOf(kCap + 1)));
    auto viaClient = launch(client->get(kMe));
    advanceUntil([&] { return viaClient.done(); }, 1ms, 10s);
    ASSERT_TRUE(viaClient.done());
    const std::optional<ApiError> error = viaClient.apiError();
    ASSERT_TRUE(error) << "an answer over the cap was taken";
    EXPECT_EQ(error->kind(), ApiErrorKind::unknown);
}

TEST_F(HttpBoundsTest, ATricklingAnswerEndsAtTheOverallDeadline) {
    // One byte every 5 s never trips the 20 s receive timeout.
    backend->failNext(Fault::streaming(kMe, QByteArrayLiteral(" "), 1000, 5s));
    auto sent = launch(client->transport().send(HttpRequest{QByteArrayLiteral("GET"), kMe, {}, {}, std::nullopt}, CancelToken()));
    ASSERT_TRUE(waitUntil([&] { return receivingOn(kMe); }));
    const std::chrono::milliseconds deadline = HttpTimeouts{}.deadline();
    EXPECT_EQ(deadline, 50s);

    advanceUntil([&] { return sent.done(); }, 5s, deadline - 5s);
    EXPECT_FALSE(sent.done()) << "ended before its deadline";
    time->advance(4999ms);
    EXPECT_FALSE(sent.done());
    time->advance(1ms);
    time->settle();
    ASSERT_TRUE(sent.done());
    EXPECT_EQ(outcomeOf(sent.error()), HttpFailureType::deadlineExceeded);
    EXPECT_EQ(ApiError::fromHttpFailure(HttpFailure(HttpFailureType::deadlineExceeded)).kind(), ApiErrorKind::network);

    // A deadline of its own replaces the sum of the stage timeouts.
    HttpTimeouts quick;
    quick.total = 7s;
    backend->failNext(Fault::streaming(kMe, QByteArrayLiteral(" "), 1000, 1s));
    auto bounded = launch(client->transport().send(HttpRequest{QByteArrayLiteral("GET"), kMe, {}, {}, std::nullopt}, CancelToken(), quick));
    ASSERT_TRUE(waitUntil([&] { return receivingOn(kMe); }));
    EXPECT_EQ(advanceUntil([&] { return bounded.done(); }, 1s, 1min), 7s);
    EXPECT_EQ(outcomeOf(bounded.error()), HttpFailureType::deadlineExceeded);
}

TEST_F(HttpBoundsTest, ATricklingRefreshEndsForEveryoneWaitingOnIt) {
    signIn();
    backend->accounts().expireAccessTokens();
    backend->failNext(Fault::streaming(QStringLiteral("/v1/auth/refresh"), QByteArrayLiteral(" "), 1000, 5s, 2));
    auto first = launch(client->get(kMe));
    auto second = launch(client->get(kMe));
    advanceUntil([&] { return first.done() && second.done(); }, 5s, 10min);
    ASSERT_TRUE(first.done() && second.done()) << "the refresh never ended";
    // The refresh (10 s receive timeout: a 40 s deadline) and its one repeat.
    EXPECT_EQ(backend->received(QStringLiteral("/v1/auth/refresh")).size(), 2);
    EXPECT_EQ(first.apiError()->kind(), ApiErrorKind::network);
    EXPECT_EQ(second.apiError()->kind(), ApiErrorKind::network);
    // The session survives a refresh that could not finish.
    EXPECT_TRUE(storedRefreshToken());
}

TEST_F(HttpBoundsTest, ABodyThatDoesNotDecompressIsAFailureNotAnEmptySuccess) {
    signIn();
    const HttpHeaders gzip{{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}};
    backend->failNext(Fault::answeringRaw(kMe, 200, gzip, QByteArrayLiteral("this is not gzip at all")));
    auto sent = launch(client->transport().send(HttpRequest{QByteArrayLiteral("GET"), kMe, {}, {}, std::nullopt}, CancelToken()));
    ASSERT_TRUE(waitUntil([&] { return sent.done(); }));
    EXPECT_EQ(outcomeOf(sent.error()), HttpFailureType::undecodableBody);

    backend->failNext(Fault::answeringRaw(kMe, 200, gzip, QByteArrayLiteral("this is not gzip at all")));
    auto viaClient = launch(client->get(kMe));
    ASSERT_TRUE(waitUntil([&] { return viaClient.done(); }));
    ASSERT_TRUE(viaClient.failed()) << "an undecodable body read as an empty answer";
    EXPECT_EQ(viaClient.apiError()->kind(), ApiErrorKind::unknown);
}
