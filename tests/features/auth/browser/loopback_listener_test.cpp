#include "browser_player.h"

#include "core/async/completer.h"
#include "core/async/run_task.h"
#include "features/auth/browser/loopback_listener.h"
#include "support/fake_time.h"
#include "support/wait_until.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

using test::BrowserPlayer;

// A listener on fake time waiting for the state "s1", answered with "page".
struct WaitingListener : ::testing::Test {
    WaitingListener() { listener.open(); }

    void expectS1() {
        listener.expect(QStringLiteral("s1"), [](const QUrlQuery&) { return QByteArrayLiteral("page"); });
        redirect = share(listener.awaitRedirect(std::chrono::minutes(5)));
    }
    // The browser comes back with the right state.
    bool browserGetsThrough() {
        const auto page = BrowserPlayer::get(QUrl(QStringLiteral("http://127.0.0.1:%1/?state=s1").arg(listener.port())));
        return page.status == 200 && runTask(redirect.wait()).has_value();
    }

    test::FakeTime time;
    LoopbackListener listener{time};
    SharedFuture<std::optional<QUrlQuery>> redirect;
};

TEST_F(WaitingListener, ClosingDropsConnectionsStillSendingAndEndsTheWait) {
    expectS1();

    QTcpSocket halfSent;
    halfSent.connectToHost(QHostAddress::LocalHost, listener.port());
    ASSERT_TRUE(halfSent.waitForConnected(5000));
    halfSent.write("GET /?state=s1 HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    ASSERT_TRUE(halfSent.waitForBytesWritten(5000));

    listener.close();
    EXPECT_EQ(runTask(redirect.wait()), std::nullopt);
    EXPECT_TRUE(halfSent.state() == QAbstractSocket::UnconnectedState || halfSent.waitForDisconnected(5000));
    EXPECT_TRUE(BrowserPlayer::refuses(listener.port()));
}

TEST_F(WaitingListener, HandsOnTheFormDecodedQueryOfTheFirstMatchOnly) {
    QList<QUrlQuery> paged;
    listener.expect(QStringLiteral("s1"), [&](const QUrlQuery& query) {
        paged.append(query);
        return QByteArrayLiteral("<p>done</p>");
    });
    redirect = share(listener.awaitRedirect(std::chrono::minutes(5)));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(listener.port());

    const test::BrowserPage page = BrowserPlayer::get(QUrl(base + QStringLiteral("/callback?state=s1&user=Mary+Ann%2BCo")));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, QByteArrayLiteral("<p>done</p>"));
    const std::optional<QUrlQuery> query = runTask(redirect.wait());
    ASSERT_TRUE(query);
    EXPECT_EQ(query->queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded), QStringLiteral("Mary Ann+Co"));

    // A second visit with the same state (a reload) is not handed on again.
    EXPECT_EQ(BrowserPlayer::get(QUrl(base + QStringLiteral("/?state=s1"))).status, 400);
    EXPECT_EQ(paged.size(), 1);
}

TEST_F(WaitingListener, AConnectionThatSendsNoRequestIsClosedAfterAFewSeconds) {
    expectS1();

    QTcpSocket idle;
    QTcpSocket trickling;
    for (QTcpSocket* socket : {&idle, &trickling}) {
        socket->connectToHost(QHostAddress::LocalHost, listener.port());
        ASSERT_TRUE(socket->waitForConnected(5000));
    }
    ASSERT_TRUE(test::waitUntil([&] { return listener.openConnections() == 2; }));
    // A byte now and then does not keep a connection open.
    for (int i = 0; i < 4; ++i) {
        trickling.write("G");
        trickling.flush();
        time.advance(std::chrono::seconds(1));
    }
    time.advance(std::chrono::milliseconds(999));
    test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(listener.openConnections(), 2);
    time.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return listener.openConnections() == 0; }));
    EXPECT_TRUE(idle.state() == QAbstractSocket::UnconnectedState || idle.waitForDisconnected(5000));

    // The wait goes on, and the browser still gets through.
    EXPECT_FALSE(redirect.isCompleted());
    EXPECT_TRUE(browserGetsThrough());
}

TEST_F(WaitingListener, AFloodOfConnectionsIsCappedAndCannotStarveTheRedirect) {
    expectS1();

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 3 * LoopbackListener::kMaxConnections; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, listener.port());
        ASSERT_TRUE(socket->waitForConnected(5000));
        // Half a request head, held open.
        socket->write("GET /?state=guess HTTP/1.1\r\n");
        flood.push_back(std::move(socket));
    }
    ASSERT_TRUE(test::waitUntil([&] {
        return std::count_if(flood.begin(), flood.end(), [](const auto& socket) {
                   return socket->state() == QAbstractSocket::UnconnectedState;
               }) == 2 * LoopbackListener::kMaxConnections;
    }));
    EXPECT_LE(listener.openConnections(), LoopbackListener::kMaxConnections);
    // The newest connections stay: the oldest made way for them.
    EXPECT_EQ(flood.back()->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(flood.front()->state(), QAbstractSocket::UnconnectedState);

    EXPECT_TRUE(browserGetsThrough());
}

} // namespace
} // namespace ravolin
