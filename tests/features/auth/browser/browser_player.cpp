/*
 * Plays the user's browser: launch() only records the address a flow wants opened, and the test
 * fetches it later. The fetching methods end in navigate(), which blocks the test until the reply
 * is in, while refuses() tries a bare socket.
 */
#include "browser_player.h"

#include "core/async/run_task.h"
#include "support/wait_until.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpSocket>
#include <stdexcept>

namespace ravolin::test {

namespace {

// The ampersand goes last so that a text is unescaped just once: "&amp;lt;" ends as "&lt;", where
// the other order would turn it into a less-than sign.
QString htmlUnescaped(QString text) {
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

BrowserPage navigate(QNetworkRequest request, QByteArray method, QByteArray body) {
    return runTask([](QNetworkRequest sent, QByteArray verb, QByteArray data) -> QCoro::Task<BrowserPage> {
        QNetworkAccessManager manager;
        // The manager is the reply's parent. Declared after it, the reply is destroyed first and
        // so is not deleted twice.
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(sent, verb, data));
        co_await reply.get();
        // A refused connection does not throw: the status attribute is then absent and reads as 0,
        // and error holds the reason.
        co_return BrowserPage{reply->url(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                              reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll(), reply->error()};
    }(std::move(request), std::move(method), std::move(body)));
}

} // namespace

QCoro::Task<bool> BrowserPlayer::launch(const QUrl& url, LaunchMode) {
    // Recorded even when opens is false, so awaitOpened() also returns for a launch that fails.
    opened.append(url);
    co_return opens;
}

QUrl BrowserPlayer::awaitOpened() {
    // Pages of an earlier flow count too: clear opened before reusing the player, or this returns
    // at once with the old page.
    if (!waitUntil([this] { return !opened.isEmpty(); })) {
        throw std::runtime_error("the flow opened no page");
    }
    return opened.last();
}

BrowserPage BrowserPlayer::get(const QUrl& url) {
    return navigate(QNetworkRequest(url), QByteArrayLiteral("GET"), {});
}

BrowserPage BrowserPlayer::post(const QUrl& url, const QByteArray& body, const QByteArray& contentType) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return navigate(request, QByteArrayLiteral("POST"), body);
}

BrowserPage BrowserPlayer::submitAutoPostForm(const BrowserPage& page) {
    const QString html = QString::fromUtf8(page.body);
    const QRegularExpressionMatch form = QRegularExpression(QString::fromLatin1(R"re(<form method="post" action="([^"]*)">)re")).match(html);
    if (!form.hasMatch()) {
        throw std::runtime_error("the page has no form to post");
    }
    QByteArray fields;
    auto inputs = QRegularExpression(QString::fromLatin1(R"re(<input type="hidden" name="([^"]*)" value="([^"]*)">)re")).globalMatch(html);
    while (inputs.hasNext()) {
        const QRegularExpressionMatch input = inputs.next();
        if (!fields.isEmpty()) {
            fields += '&';
        }
        // Unescaped from HTML first, then encoded for the form: "a&amp;b" becomes "a&b" and then
        // "a%26b", which cannot split the field.
        fields += QUrl::toPercentEncoding(htmlUnescaped(input.captured(1))) + '=' + QUrl::toPercentEncoding(htmlUnescaped(input.captured(2)));
    }
    return postForm(QUrl(htmlUnescaped(form.captured(1))), fields);
}

bool BrowserPlayer::refuses(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A connection that succeeds and one that times out both give false; only an active refusal
    // counts.
    return !socket.waitForConnected(5000) && socket.error() == QAbstractSocket::ConnectionRefusedError;
}

} // namespace ravolin::test
