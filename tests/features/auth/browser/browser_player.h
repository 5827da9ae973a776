#pragma once

#include "core/ui/open_external_link.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QUrl>
#include <QUrlQuery>

namespace ravolin::test {

// What the browser shows at the end of a navigation.
struct BrowserPage {
    // Where the redirects ended.
    QUrl url;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// The system browser in tests: it records the pages a flow opens, and the test then
// plays the user's browser with real HTTP requests, redirects followed.
class BrowserPlayer final : public LinkLauncher {
public:
    QCoro::Task<bool> launch(const QUrl& url, LaunchMode mode) override;

    // Runs the event loop until a page has been opened; answers the last one.
    QUrl awaitOpened();
    QUrlQuery openedQuery() const { return QUrlQuery(opened.last()); }

    static BrowserPage get(const QUrl& url);
    static BrowserPage post(const QUrl& url, const QByteArray& body, const QByteArray& contentType);
    static BrowserPage postForm(const QUrl& url, const QByteArray& form) {
        return post(url, form, QByteArrayLiteral("application/x-www-form-urlencoded"));
    }
    // What a browser's script does with a page that posts its form on at once.
    static BrowserPage submitAutoPostForm(const BrowserPage& page);
    // True when nothing listens on 127.0.0.1 at port.
    static bool refuses(quint16 port);

    QList<QUrl> opened;
    // Whether the browser could be opened.
    bool opens = true;
};

} // namespace ravolin::test
