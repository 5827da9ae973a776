#include "features/calls/media/ice_server_uris.h"

#include <QUrl>

namespace ravolin {

namespace {

struct ServerAddress {
    QString scheme;
    QString hostPort;
    QString query;
};

// "turn:host:port?transport=udp" -> scheme "turn", host and port, query. A host in
// brackets (IPv6) keeps them.
std::optional<ServerAddress> serverAddressOf(const QString& url) {
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0) {
        return std::nullopt;
    }
    ServerAddress address;
    address.scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    // Some servers hand out "stun://host"; both forms name the same server.
    if (rest.startsWith(QStringLiteral("//"))) {
        rest = rest.mid(2);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        address.query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    address.hostPort = rest;
    if (address.hostPort.isEmpty() || address.hostPort.contains(u'@') || address.hostPort.contains(u'/')) {
        return std::nullopt;
    }
    return address;
}

QString escaped(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

WebRtcBinIceServers webRtcBinIceServersOf(const QList<RtcIceServer>& servers) {
    WebRtcBinIceServers result;
    for (const RtcIceServer& server : servers) {
        for (const QString& url : server.urls) {
            const auto address = serverAddressOf(url);
            if (!address) {
                continue;
            }
            if (address->scheme == QLatin1StringView("stun") || address->scheme == QLatin1StringView("stuns")) {
                if (!result.stunServer) {
                    result.stunServer = QStringLiteral("stun://") + address->hostPort;
                }
            } else if (address->scheme == QLatin1StringView("turn") || address->scheme == QLatin1StringView("turns")) {
                QString uri = address->scheme + QStringLiteral("://") + escaped(server.username) + u':' +
                              escaped(server.credential) + u'@' + address->hostPort;
                if (!address->query.isEmpty()) {
                    uri += u'?' + address->query;
                }
                result.turnServers << uri;
            }
        }
    }
    return result;
}

} // namespace ravolin
