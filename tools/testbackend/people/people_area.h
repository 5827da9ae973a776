#pragma once

#include "server/backend_database.h"
#include "server/router.h"
#include "users/account_store.h"
#include "users/users_area.h"

#include <QJsonObject>
#include <QList>

namespace ravolin::testbackend {

// People: another user's record (GET /v1/users/:id), the friends list and friend
// requests (GET /v1/friends, GET /v1/friends/requests?dir=in|out), blocks (GET, POST
// /v1/blocks, DELETE /v1/blocks/:userId) and abuse reports (POST /v1/reports).
class PeopleArea {
public:
    PeopleArea(BackendDatabase& database, AccountStore& accounts, UsersArea& users);

    void addRoutes(Router& router);

    // Seeding: the two become friends; from asks to for friendship.
    void befriend(qint64 a, qint64 b);
    void requestFriendship(qint64 from, qint64 to);
    bool isBlocked(qint64 blocker, qint64 blocked);
    qint64 friendCount(qint64 userId);
    // The bodies of the reports received, in order, as sent.
    QList<QByteArray> reports();

private:
    QJsonObject userRecord(qint64 viewerId, qint64 userId);
    BackendResponse usersAnswer(qint64 viewerId, const char* sql, const std::vector<SqlValue>& parameters);
    BackendResponse block(const BackendRequest& request, const Caller& caller);
    BackendResponse report(const BackendRequest& request, const Caller& caller);

    BackendDatabase& m_db;
    AccountStore& m_accounts;
    UsersArea& m_users;
};

} // namespace ravolin::testbackend
