/*
 * Turns name and value pairs into one encoded string, which withQuery() sets on an address.
 */
#include "features/auth/browser/oauth_query.h"

namespace ravolin {

QByteArray formEncoded(const QueryItems& items) {
    QByteArray encoded;
    for (const auto& [name, value] : items) {
        if (!encoded.isEmpty()) {
            encoded += '&';
        }
        // Encoding each part before joining keeps separators inside values apart from real ones:
        // "a b&c" becomes "a%20b%26c".
        encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

QUrl withQuery(QUrl endpoint, const QueryItems& items) {
    endpoint.setQuery(QString::fromLatin1(formEncoded(items)), QUrl::StrictMode);
    return endpoint;
}

} // namespace ravolin
