/*
 * Sends real HTTP requests over loopback sockets while a fake clock supplies the timeouts, and
 * checks which failure type each request ends with. A test launches a send, waits in real time
 * until the transport reports the wanted stage, then advances fake time to just below the limit
 * and across it. That order matters: a limit belongs to the stage the request is in, so moving the
 * clock early would test another one. Silent listeners stall a connection in one stage, while the
 * fixture's backend answers, delays or drops as told.
 */
#include "core/async/run_task.h"
#include "net_fixture.h"

#include <QJsonArray>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;
using testbackend::Fault;

namespace {

class HttpTransportTest : public NetTest {
protected:
    // Gives a test a transport for a URL other than the backend's. It shares the fixture's fake
    // clock, so advancing that clock is what makes its default timeouts fall due.
    std::unique_ptr<HttpTransport> transportFor(const QUrl& url) {
        return std::make_unique<HttpTransport>(url, HttpTimeouts{}, time, time);
    }

    // Call this only after the task has failed: rethrowing a null exception_ptr is undefined
    // behaviour. An empty result means the task failed with something other than an HttpFailure.
    static std::optional<HttpFailureType> outcomeOf(const Launched<HttpResponse>& launched) {
        try {
            std::rethrow_exception(launched.error());
        } catch (const HttpFailure& failure) {
            return failure.type();
        } catch (...) {
            return std::nullopt;
        }
    }

    static HttpRequest get(const QString& path) { return HttpRequest{QByteArrayLiteral("GET"), path, {}, {}, std::nullopt}; }
};

} // namespace

TEST_F(HttpTransportTest, AConnectionThatNeverStandsFailsWithAConnectTimeoutAfterTenSeconds) {
    const SilentListener listener(SilentListener::Mode::neverConnects);
    auto transport = transportFor(listener.url());
    auto request = launch(transport->send(get(QStringLiteral("/v1/me")), CancelToken()));

    // The limit is inclusive: the request is still alive at 9999 ms and has ended at 9999 + 1 =
    // 10000 ms.
    time->advance(9999ms);
    EXPECT_FALSE(request.done());
    EXPECT_EQ(transport->activeRequests().front().stage, HttpStage::connecting);
    time->advance(1ms);
    ASSERT_TRUE(request.done());
    EXPECT_EQ(outcomeOf(request), HttpFailureType::connectionTimeout);
    EXPECT_TRUE(transport->activeRequests().isEmpty());
}

TEST_F(HttpTransportTest, ARequestThatStallsWhileWritingFailsWithASendTimeout) {
    const SilentListener listener(SilentListener::Mode::neverReads);
    auto transport = transportFor(listener.url());
    // Far more than the socket buffers hold: the upload stalls part way.
    const QString blob(32 * 1024 * 1024, QLatin1Char('x'));
    auto request = launch(transport->send(
        HttpRequest{QByteArrayLiteral("POST"), QStringLiteral("/v1/media"), {}, {}, QJsonObject{{QStringLiteral("blob"), blob}}},
        CancelToken()));
    // Connecting needs real socket events, so fake time stands still until the upload has begun.
    // Otherwise the 10 s connect limit would end the request before the 20 s send limit could.
    ASSERT_TRUE(waitUntil([&] { return transport->activeRequests().front().stage == HttpStage::sending; }));

    time->advance(19999ms);
    EXPECT_FALSE(request.done());
    time->advance(1ms);
    ASSERT_TRUE(request.done());
    EXPECT_EQ(outcomeOf(request), HttpFailureType::sendTimeout);
}

TEST_F(HttpTransportTest, AnAnswerThatDoesNotComeFailsWithAReceiveTimeout) {
    // The delay runs on the same fake clock and is far longer than the 20 s receive limit, so the
    // answer is not due when the timeout strikes.
    backend->failNext(Fault::delayed(QStringLiteral("/v1/slow"), 1h));
    auto request = launch(client->transport().send(get(QStringLiteral("/v1/slow")), CancelToken()));
    ASSERT_TRUE(waitUntil([&] { return receivingOn(QStringLiteral("/v1/slow")); }));

    time->advance(19999ms);
    EXPECT_FALSE(request.done());
    time->advance(1ms);
    ASSERT_TRUE(request.done());
    EXPECT_EQ(outcomeOf(request), HttpFailureType::receiveTimeout);
}

TEST_F(HttpTransportTest, ACancelAbortsTheRequestOnTheWireAndEndsItOnALaterTurn) {
    backend->failNext(Fault::delayed(QStringLiteral("/v1/slow"), 1h));
    CancelToken token;
    auto request = launch(client->transport().send(get(QStringLiteral("/v1/slow")), token));
    ASSERT_TRUE(waitUntil([&] { return receivingOn(QStringLiteral("/v1/slow")); }));

    // Cancelling takes the request off the active list at once, but the waiting coroutine is not
    // resumed inside cancel(). Its caller therefore sees the failure only after settle() has run
    // the later turns.
    token.cancel(QStringLiteral("screen closed"));
    EXPECT_FALSE(request.done());
    EXPECT_TRUE(client->transport().activeRequests().isEmpty());
    time->settle();
    ASSERT_TRUE(request.done());
    EXPECT_EQ(outcomeOf(request), HttpFailureType::cancelled);

    // A cancelled token sends nothing at all.
    auto late = launch(client->transport().send(get(QStringLiteral("/v1/me")), token));
    time->settle();
    EXPECT_EQ(outcomeOf(late), HttpFailureType::cancelled);
    EXPECT_EQ(receivedOn(QStringLiteral("/v1/me")), 0);
}

TEST_F(HttpTransportTest, ARequestWithABodyReachesTheServerOnceEvenWhenItsConnectionDrops) {
    // Qt's HTTP stack would send a request again by itself when the connection closes
    // before the answer; a POST sent twice is a double post.
    for (const char* method : {"POST", "PUT", "PATCH", "DELETE"}) {
        // Each method has its own path, so the count at the end of a round covers that round's
        // request alone.
        const QString path = QStringLiteral("/v1/drop-") + QLatin1String(method);
        // A kept-alive connection first, as in a running app.
        EXPECT_THROW(runTask(client->transport().send(get(QStringLiteral("/v1/warm")), CancelToken())), HttpFailure);
        ASSERT_EQ(receivedOn(QStringLiteral("/v1/warm")), 1);
        // Without this the next round would count two warm-up requests and fail the assertion
        // above.
        backend->clearReceived();
        backend->failNext(Fault::dropping(path));
        auto request = launch(client->transport().send(
            HttpRequest{QByteArray(method), path, {}, {}, QJsonObject{{QStringLiteral("n"), 1}}}, CancelToken()));
        ASSERT_TRUE(waitUntil([&] { return request.done(); })) << method;
        EXPECT_EQ(outcomeOf(request), HttpFailureType::connectionError) << method;
        EXPECT_EQ(receivedOn(path), 1) << method;
    }
}

TEST_F(HttpTransportTest, ResponsesCarryStatusHeadersAndTheDecodedBody) {
    // Despite its name, failNext also scripts successful answers: here the next request on the
    // path gets status 200 and a JSON array.
    backend->failNext(Fault::answering(QStringLiteral("/v1/list"), 200, QJsonDocument(QJsonArray{1, 2})));
    const HttpResponse list = runTask(client->transport().send(get(QStringLiteral("/v1/list")), CancelToken()));
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.data, QJsonValue(QJsonArray{1, 2}));
    EXPECT_EQ(list.header("content-type"), QByteArrayLiteral("application/json"));

    // An error status is a bad response that keeps what the server said.
    try {
        runTask(client->transport().send(get(QStringLiteral("/v1/nowhere")), CancelToken()));
        // Reached only if the send returns normally, so an error status that came back as a plain
        // response would fail here.
        FAIL() << "no failure";
    } catch (const HttpFailure& failure) {
        ASSERT_EQ(failure.type(), HttpFailureType::badResponse);
        EXPECT_EQ(failure.response()->status, 404);
        EXPECT_EQ(failure.response()->data.toObject().value(QStringLiteral("error")).toObject().value(QStringLiteral("code")),
                  QStringLiteral("NOT_FOUND"));
    }

    // A port nobody listens on refuses the connection.
    QUrl closed;
    {
        // The listener lives only for this block. The kernel gives it a free port, and its
        // destructor closes the socket again, which leaves a port number that was valid a moment
        // ago and now has no listener.
        const SilentListener listener(SilentListener::Mode::neverReads);
        closed = listener.url();
    }
    auto refused = transportFor(closed);
    auto request = launch(refused->send(get(QStringLiteral("/v1/me")), CancelToken()));
    ASSERT_TRUE(waitUntil([&] { return request.done(); }));
    EXPECT_EQ(outcomeOf(request), HttpFailureType::connectionError);
}
