#pragma once

#include "server/backend_database.h"
#include "server/router.h"
#include "users/users_area.h"

#include <QJsonObject>
#include <QList>

namespace ravolin::testbackend {

// A registered push token of a user's device.
struct DeviceToken {
    QString token;
    QString platform;
    // "VOIP" for a VoIP token; empty for a push token.
    QString kind;
    QStringList caps;

    bool operator==(const DeviceToken&) const = default;
};

// The push tokens of each user's devices:
//   PUT    /v1/devices {token, platform, kind?, caps?} registers a token (again), 204
//   DELETE /v1/devices {token} forgets it, 204 also when it was not registered
class DevicesArea {
public:
    DevicesArea(BackendDatabase& database, UsersArea& users);

    void addRoutes(Router& router);

    // The user's registered tokens, oldest registration first.
    QList<DeviceToken> tokensOf(qint64 userId);

private:
    BackendResponse put(const BackendRequest& request, const Caller& caller);

    BackendDatabase& m_db;
    UsersArea& m_users;
};

} // namespace ravolin::testbackend
