/*
 * Finds the handler for a method and path and turns its failures into answers. Router::add()
 * splits a pattern into segments once; dispatch() splits the request path the same way and runs
 * the first route, in the order added, that fits both path and method.
 */
#include "server/router.h"

#include <QUrl>

namespace ravolin::testbackend {

void Router::add(const QString& method, const QString& pattern, Handler handler) {
    m_routes.push_back({method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler)});
}

BackendResponse Router::dispatch(BackendRequest request) const {
    // Empty parts are skipped, so "/v1/chats/" and "/v1/chats" reach the same route.
    const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool pathKnown = false;
    for (const Route& route : m_routes) {
        QMap<QString, QString> params;
        if (!matches(route, segments, params)) {
            continue;
        }
        pathKnown = true;
        // Keeps looking, since a later route may have the same path with this method; pathKnown
        // then decides between 405 and 404.
        if (route.method != request.method) {
            continue;
        }
        request.params = std::move(params);
        try {
            return route.handler(request);
        } catch (const BackendFailure& failure) {
            return failure.response();
        } catch (const std::exception&) {
            return BackendResponse::error(500, QStringLiteral("INTERNAL"), QStringLiteral("The request failed"));
        }
    }
    if (pathKnown) {
        return BackendResponse::error(405, QStringLiteral("METHOD_NOT_ALLOWED"), QStringLiteral("Method not allowed"));
    }
    return BackendResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("No such endpoint"));
}

bool Router::matches(const Route& route, const QStringList& segments, QMap<QString, QString>& params) {
    if (route.segments.size() != segments.size()) {
        return false;
    }
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& expected = route.segments[i];
        if (expected.startsWith(QLatin1Char(':'))) {
            // Decoded after the split, so for ":id" the segment "a%2Fb" gives id = "a/b" and still
            // counts as one segment.
            params.insert(expected.mid(1), QUrl::fromPercentEncoding(segments[i].toUtf8()));
        } else if (expected != segments[i]) {
            return false;
        }
    }
    return true;
}

} // namespace ravolin::testbackend
