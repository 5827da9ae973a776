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

TEST(LoopbackListener, ClosingDropsConnectionsStillSendingAndEndsTheWait) {
    test::FakeTime time;
    LoopbackListener listener;
    listener.open();
    listener.expect(QStringLiteral("s1"), [](const QUrlQuery&) { return QByteArrayLiteral("page"); });
    const auto redirect = share(listener.awaitRedirect(time, std::chrono::minutes(5)));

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

TEST(LoopbackListener, HandsOnTheFormDecodedQueryOfTheFirstMatchOnly) {
    test::FakeTime time;
    LoopbackListener listener;
    listener.open();
    QList<QUrlQuery> paged;
    listener.expect(QStringLiteral("s1"), [&](const QUrlQuery& query) {
        paged.append(query);
        return QByteArrayLiteral("<p>done</p>");
    });
    const auto redirect = share(listener.awaitRedirect(time, std::chrono::minutes(5)));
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

} // namespace
} // namespace ravolin
