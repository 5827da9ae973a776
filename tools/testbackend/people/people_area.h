#pragma once

#include "server/backend_database.h"
#include "server/router.h"
#include "users/account_store.h"
#include "users/users_area.h"

#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

namespace ravolin::testbackend {

// People:
//   GET    /v1/users/:id                        -> another user's record as the caller sees it:
//                                                 friendship, presence, the friends count, and the
//                                                 e-mail of a friend (or of the caller)
//   GET    /v1/friends, /v1/friends/requests?dir=in|out -> {users}
//   POST   /v1/friends/requests                 {userId}
//   POST   /v1/friends/requests/:userId/accept  (a request userId sent the caller)
//   DELETE /v1/friends/requests/:userId         (either way: cancels or declines)
//   DELETE /v1/friends/:userId
//   GET    /v1/friends/suggestions              -> {users: [{id, displayName, avatar, mutualFriends}]}:
//                                                 friends of friends, most friends in common first
//   POST   /v1/friends/suggestions/:userId/dismiss
//   POST   /v1/users/contacts/match             {phones} (at most 1000) -> {users}: a record with
//                                                 "matchedPhone" and, where the number says, "verified",
//                                                 for each number that belongs to someone
//   POST   /v1/users/lookup                     {email} or {phone} -> the one user with exactly that
//                                                 e-mail or phone number, as GET /v1/users/:id gives
//                                                 them; nobody (also someone who blocked the caller):
//                                                 USER_NOT_FOUND
//   GET, POST /v1/blocks, DELETE /v1/blocks/:userId; POST /v1/reports
// Refusals: USER_NOT_FOUND (no such user, or a deleted one), BLOCKED (either of the two
// blocked the other), REQUEST_NOT_FOUND (no such pending request).
class PeopleArea {
public:
    // Whether a user has a chat socket open now.
    using PresenceLookup = std::function<bool(qint64 userId)>;

    PeopleArea(BackendDatabase& database, AccountStore& accounts, UsersArea& users);

    void addRoutes(Router& router);
    void setPresence(PresenceLookup online) { m_online = std::move(online); }

    // Seeding: the two become friends; from asks to for friendship.
    void befriend(qint64 a, qint64 b);
    void requestFriendship(qint64 from, qint64 to);
    void block(qint64 blocker, qint64 blocked);
    bool isBlocked(qint64 blocker, qint64 blocked);
    // Whether either of the two blocked the other.
    bool isBlockedBetween(qint64 a, qint64 b);
    bool areFriends(qint64 a, qint64 b);
    bool hasRequest(qint64 from, qint64 to);
    // A phone number (in the form the app sends) that belongs to userId; verified unknown
    // leaves "verified" out of the match.
    void setPhone(qint64 userId, const QString& phone, std::optional<bool> verified = true);
    qint64 friendCount(qint64 userId);
    // The bodies of the reports received, in order, as sent.
    QList<QByteArray> reports();

private:
    QJsonObject userRecord(qint64 viewerId, qint64 userId);
    BackendResponse usersAnswer(qint64 viewerId, const char* sql, const std::vector<SqlValue>& parameters);
    // The other party of a friend action: an active user, else USER_NOT_FOUND.
    qint64 otherUser(qint64 callerId, qint64 userId);
    BackendResponse sendRequest(const BackendRequest& request, const Caller& caller);
    BackendResponse accept(const BackendRequest& request, const Caller& caller);
    BackendResponse deleteRequest(const BackendRequest& request, const Caller& caller);
    BackendResponse unfriend(const BackendRequest& request, const Caller& caller);
    BackendResponse suggestions(const Caller& caller);
    BackendResponse matchContacts(const BackendRequest& request, const Caller& caller);
    BackendResponse lookup(const BackendRequest& request, const Caller& caller);
    BackendResponse blockUser(const BackendRequest& request, const Caller& caller);
    BackendResponse report(const BackendRequest& request, const Caller& caller);
    bool isActive(qint64 userId);

    BackendDatabase& m_db;
    AccountStore& m_accounts;
    UsersArea& m_users;
    PresenceLookup m_online;
};

} // namespace ravolin::testbackend
