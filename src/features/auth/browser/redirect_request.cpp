/*
 * Reads the query from the first line of a request head and ignores the headers.
 */
#include "features/auth/browser/redirect_request.h"

#include <QUrl>

namespace ravolin {

std::optional<QUrlQuery> redirectQueryOf(const QByteArray& head) {
    const qsizetype lineEnd = head.indexOf("\r\n");
    const QList<QByteArray> parts = (lineEnd < 0 ? head : head.left(lineEnd)).split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
        return std::nullopt;
    }
    const QUrl target(QString::fromLatin1(parts[1]), QUrl::StrictMode);
    if (!target.isValid()) {
        return std::nullopt;
    }
    QString query = target.query(QUrl::FullyEncoded);
    // Replaced while still encoded: "a+b" becomes "a%20b", but a real plus is "%2B" here and
    // survives. QUrlQuery itself would leave "+" as it is.
    query.replace(QLatin1Char('+'), QStringLiteral("%20"));
    return QUrlQuery(query);
}

} // namespace ravolin
