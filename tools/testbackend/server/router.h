#pragma once

#include "server/backend_request.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace ravolin::testbackend {

// The endpoints by method and path pattern ("/v1/chats/:id/messages").
class Router {
public:
    using Handler = std::function<BackendResponse(const BackendRequest& request)>;

    void add(const QString& method, const QString& pattern, Handler handler);

    // Runs the matching endpoint; 404 for an unknown path, 405 for a known path asked
    // with another method, 400 for a malformed body, 500 when an endpoint fails.
    BackendResponse dispatch(BackendRequest request) const;

private:
    struct Route {
        QString method;
        QStringList segments;
        Handler handler;
    };

    static bool matches(const Route& route, const QStringList& segments, QMap<QString, QString>& params);

    std::vector<Route> m_routes;
};

} // namespace ravolin::testbackend
