/*
 * Serves the social side of the backend: friendships, friend requests, blocks, reports,
 * suggestions and finding people by phone or email. The constructor creates the tables, and the
 * routes run through requireUser, which hands each handler its Caller. A friendship is stored as
 * two rows, one each way, while a request or a block is a single row whose direction matters.
 * Account data comes from the AccountStore, and userRecord merges it with these tables as one
 * particular viewer may see it. Blocking someone also deletes the friendship and the requests
 * between the two.
 */
#include "people/people_area.h"

#include "server/backend_database.h"
#include "server/backend_request.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

namespace {

// IF NOT EXISTS lets the script run again on a filled database without losing rows. The paired
// primary keys are what the INSERT OR IGNORE statements rely on to swallow repeats. A phone
// belongs to one user at most, and its verified column may be NULL for "not stated".
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS friendships(
  user_id INTEGER NOT NULL,
  friend_id INTEGER NOT NULL,
  PRIMARY KEY(user_id, friend_id));
CREATE TABLE IF NOT EXISTS friend_requests(
  from_id INTEGER NOT NULL,
  to_id INTEGER NOT NULL,
  PRIMARY KEY(from_id, to_id));
CREATE TABLE IF NOT EXISTS blocks(
  blocker_id INTEGER NOT NULL,
  blocked_id INTEGER NOT NULL,
  PRIMARY KEY(blocker_id, blocked_id));
CREATE TABLE IF NOT EXISTS reports(
  id INTEGER PRIMARY KEY,
  reporter_id INTEGER NOT NULL,
  body TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS dismissed_suggestions(
  user_id INTEGER NOT NULL,
  dismissed_id INTEGER NOT NULL,
  PRIMARY KEY(user_id, dismissed_id));
CREATE TABLE IF NOT EXISTS user_phones(
  phone TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  verified INTEGER);
)sql";

// The most numbers one contacts request takes.
constexpr qsizetype kMaxContactPhones = 1000;

// The reasons a report may give.
const QStringList kReasons{u"SPAM"_s, u"ABUSE"_s, u"SEXUAL"_s, u"VIOLENCE"_s, u"OTHER"_s};

// Throws instead of returning an error, so handlers can use the result directly. The whole text
// must be a number: "12" gives 12, while "12a" and an empty text are answered with 400.
qint64 userIdParam(const BackendRequest& request, const QString& name) {
    bool ok = false;
    const qint64 id = request.params.value(name).toLongLong(&ok);
    if (!ok) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, name + u" must be a number"_s);
    }
    return id;
}

// Takes only a JSON number: a missing userId and the string "12" are both refused. The cast drops
// a fraction, so 12.7 becomes 12.
qint64 requiredUserId(const QJsonObject& body) {
    const QJsonValue value = body.value(u"userId"_s);
    if (!value.isDouble()) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"userId must be a number"_s);
    }
    return static_cast<qint64>(value.toDouble());
}

} // namespace

// The tables are made here, so the database must already accept statements, and the methods can
// count on the tables from then on.
PeopleArea::PeopleArea(BackendDatabase& database, AccountStore& accounts, UsersArea& users) : m_db(database), m_accounts(accounts), m_users(users) {
    m_db.executeScript(kSchema);
}

void PeopleArea::addRoutes(Router& router) {
    // Puts a member function behind requireUser. The handler given to the router captures this and
    // the member pointer by value, so it outlives the helper, but the PeopleArea must live as long
    // as the router can call it.
    const auto route = [&](const char* method, const char* path, BackendResponse (PeopleArea::*handler)(const BackendRequest&, const Caller&)) {
        router.add(QString::fromLatin1(method), QString::fromLatin1(path),
                   m_users.requireUser([this, handler](const BackendRequest& request, const Caller& caller) {
                       return (this->*handler)(request, caller);
                   }));
    };
    router.add(u"GET"_s, u"/v1/users/:id"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const qint64 id = userIdParam(request, u"id"_s);
                   // A deleted account is answered like one that never existed.
                   if (!isActive(id)) {
                       return BackendResponse::error(404, u"USER_NOT_FOUND"_s, u"No such user"_s);
                   }
                   return BackendResponse::json(userRecord(caller.userId, id));
               }));
    router.add(u"GET"_s, u"/v1/friends"_s, m_users.requireUser([this](const BackendRequest&, const Caller& caller) {
                   return usersAnswer(caller.userId, "SELECT friend_id FROM friendships WHERE user_id = ? ORDER BY friend_id", {caller.userId});
               }));
    router.add(u"GET"_s, u"/v1/friends/requests"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   // The direction is the caller's: "in" lists those who asked the caller, "out"
                   // those the caller asked.
                   const QString dir = request.query.queryItemValue(u"dir"_s);
                   if (dir == u"in"_s) {
                       return usersAnswer(caller.userId, "SELECT from_id FROM friend_requests WHERE to_id = ? ORDER BY from_id", {caller.userId});
                   }
                   if (dir == u"out"_s) {
                       return usersAnswer(caller.userId, "SELECT to_id FROM friend_requests WHERE from_id = ? ORDER BY to_id", {caller.userId});
                   }
                   return BackendResponse::error(400, u"BAD_REQUEST"_s, u"dir must be in or out"_s);
               }));
    route("POST", "/v1/friends/requests", &PeopleArea::sendRequest);
    route("POST", "/v1/friends/requests/:userId/accept", &PeopleArea::accept);
    route("DELETE", "/v1/friends/requests/:userId", &PeopleArea::deleteRequest);
    route("DELETE", "/v1/friends/:userId", &PeopleArea::unfriend);
    router.add(u"GET"_s, u"/v1/friends/suggestions"_s,
               m_users.requireUser([this](const BackendRequest&, const Caller& caller) { return suggestions(caller); }));
    router.add(u"POST"_s, u"/v1/friends/suggestions/:userId/dismiss"_s,
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   // Dismissing twice leaves one row and gives the same answer. The id only has to
                   // be a number; it is not looked up among the accounts.
                   m_db.execute("INSERT OR IGNORE INTO dismissed_suggestions(user_id, dismissed_id) VALUES(?, ?)",
                                {caller.userId, userIdParam(request, u"userId"_s)});
                   return BackendResponse::noContent();
               }));
    route("POST", "/v1/users/contacts/match", &PeopleArea::matchContacts);
    route("POST", "/v1/users/lookup", &PeopleArea::lookup);
    router.add(u"GET"_s, u"/v1/blocks"_s, m_users.requireUser([this](const BackendRequest&, const Caller& caller) {
                   // New rows get rising rowids, so this lists the blocks in the order they were
                   // made. Blocking someone again keeps their place, since the repeated insert is
                   // ignored.
                   return usersAnswer(caller.userId, "SELECT blocked_id FROM blocks WHERE blocker_id = ? ORDER BY rowid", {caller.userId});
               }));
    route("POST", "/v1/blocks", &PeopleArea::blockUser);
    router.add(u"DELETE"_s, u"/v1/blocks/:userId"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   // Answers 204 even if there was no block. Lifting a block does not bring back
                   // the friendship that it ended.
                   m_db.execute("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?", {caller.userId, userIdParam(request, u"userId"_s)});
                   return BackendResponse::noContent();
               }));
    route("POST", "/v1/reports", &PeopleArea::report);
}

// An id without a status is unknown and counts as inactive; every status except deleted counts as
// active.
bool PeopleArea::isActive(qint64 userId) {
    const std::optional<UserStatus> status = m_accounts.statusOf(userId);
    return status && *status != UserStatus::deleted;
}

// Describes userId as viewerId sees them, so the same user can give different records to different
// viewers. It does not check isActive; callers that need that do so first.
QJsonObject PeopleArea::userRecord(qint64 viewerId, qint64 userId) {
    const QJsonObject account = m_accounts.account(userId);
    QString friendship = u"none"_s;
    // The first match wins, so friendship outranks leftover requests, and the viewer's own request
    // outranks the other's. If 1 and 2 have asked each other, both see "outgoing".
    if (areFriends(viewerId, userId)) {
        friendship = u"friends"_s;
    } else if (hasRequest(viewerId, userId)) {
        friendship = u"outgoing"_s;
    } else if (hasRequest(userId, viewerId)) {
        friendship = u"incoming"_s;
    }
    // Computed after friendship is settled, since friends may see the email. Others get an
    // explicit null, so the key is present in each record.
    const bool showsEmail = viewerId == userId || friendship == u"friends"_s;
    // The account's own showPresence setting comes first. m_online is tested before it is called,
    // so without that hook everyone shows as offline.
    const bool online = account.value(u"showPresence"_s).toBool() && m_online && m_online(userId);
    // COUNT gives one row even for a user without friends, so front() has a row to read.
    const qint64 friends = m_db.query("SELECT COUNT(*) FROM friendships WHERE user_id = ?", {userId}).front().integer(0);
    // The account counts the posts; only the user sees how many they saved.
    const QJsonObject accountStats = account.value(u"stats"_s).toObject();
    QJsonObject stats{{u"friends"_s, friends}, {u"posts"_s, accountStats.value(u"posts"_s)}};
    if (viewerId == userId) {
        stats.insert(u"saved"_s, accountStats.value(u"saved"_s));
    }
    return QJsonObject{{u"id"_s, userId},
                       {u"email"_s, showsEmail ? account.value(u"email"_s) : QJsonValue(QJsonValue::Null)},
                       {u"displayName"_s, account.value(u"displayName"_s)},
                       {u"bio"_s, account.value(u"bio"_s)},
                       {u"avatar"_s, account.value(u"avatar"_s)},
                       {u"friendship"_s, friendship},
                       {u"online"_s, online},
                       {u"stats"_s, stats},
                       {u"createdAt"_s, account.value(u"createdAt"_s)}};
}

// The query must give user ids in its first column; the answer keeps its order. The viewer is
// passed separately because the parameters serve only the SQL.
BackendResponse PeopleArea::usersAnswer(qint64 viewerId, const char* sql,
                                        const std::vector<SqlValue>& parameters) {
    QJsonArray users;
    for (const BackendDatabase::Row& row : m_db.query(sql, parameters)) {
        users.append(userRecord(viewerId, row.integer(0)));
    }
    return BackendResponse::json(QJsonObject{{u"users"_s, users}});
}

// The shared gate of the friend handlers: it throws 400 for the caller's own id and 404 for an
// unknown or deleted user, so what it returns is an active user other than the caller.
qint64 PeopleArea::otherUser(qint64 callerId, qint64 userId) {
    if (userId == callerId) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"That is you"_s);
    }
    if (!isActive(userId)) {
        throw BackendFailure(404, u"USER_NOT_FOUND"_s, u"No such user"_s);
    }
    return userId;
}

BackendResponse PeopleArea::sendRequest(const BackendRequest& request, const Caller& caller) {
    const qint64 userId = otherUser(caller.userId, requiredUserId(request.jsonBody()));
    // A block in either direction stops the request, and the answer does not say who blocked whom.
    if (isBlockedBetween(caller.userId, userId)) {
        return BackendResponse::error(403, u"BLOCKED"_s, u"You can't add this person"_s);
    }
    // Between friends no request is stored, yet the answer is still 201; a repeated request is
    // likewise answered 201 without a second row.
    if (!areFriends(caller.userId, userId)) {
        requestFriendship(caller.userId, userId);
    }
    return BackendResponse::json(QJsonObject{{u"ok"_s, true}}, 201);
}

BackendResponse PeopleArea::accept(const BackendRequest& request, const Caller& caller) {
    const qint64 userId = otherUser(caller.userId, userIdParam(request, u"userId"_s));
    // The request must run from the other user to the caller, so nobody can accept a request they
    // sent themselves.
    if (!hasRequest(userId, caller.userId)) {
        return BackendResponse::error(404, u"REQUEST_NOT_FOUND"_s, u"No such request"_s);
    }
    // Both directions are cleared because the two may have asked each other. If 1 and 2 did and 1
    // accepts, both request rows go and befriend then adds the two friendship rows; clearing one
    // direction would leave a request between friends.
    m_db.execute("DELETE FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)",
                 {caller.userId, userId, userId, caller.userId});
    befriend(caller.userId, userId);
    return BackendResponse::json(QJsonObject{{u"ok"_s, true}});
}

// Serves both sides: the sender withdraws and the receiver declines through the same route, as
// rows in either direction are deleted. The row count tells whether there was anything to delete.
BackendResponse PeopleArea::deleteRequest(const BackendRequest& request, const Caller& caller) {
    const qint64 userId = otherUser(caller.userId, userIdParam(request, u"userId"_s));
    const int removed = m_db.execute("DELETE FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)",
                                     {caller.userId, userId, userId, caller.userId});
    if (removed == 0) {
        return BackendResponse::error(404, u"REQUEST_NOT_FOUND"_s, u"No such request"_s);
    }
    return BackendResponse::noContent();
}

// Deletes both rows of the friendship, so neither side still lists the other. Answers 204 even if
// the two were not friends.
BackendResponse PeopleArea::unfriend(const BackendRequest& request, const Caller& caller) {
    const qint64 userId = otherUser(caller.userId, userIdParam(request, u"userId"_s));
    m_db.execute("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)",
                 {caller.userId, userId, userId, caller.userId});
    return BackendResponse::noContent();
}

// The join gives one row for each friend the caller shares with a candidate, so COUNT(*) is the
// number of mutual friends. If 1 is friends with 2 and 3, and both are friends with 4, then 4 is
// suggested to 1 with 2 mutual friends. ?1 stands for the same single parameter wherever it
// appears. Ties are ordered by id, which keeps the answer stable.
BackendResponse PeopleArea::suggestions(const Caller& caller) {
    // Friends of my friends whom I neither know, nor blocked, nor dismissed, nor asked.
    const auto rows = m_db.query(
        "SELECT theirs.friend_id, COUNT(*) AS mutual FROM friendships mine "
        "JOIN friendships theirs ON theirs.user_id = mine.friend_id "
        "WHERE mine.user_id = ?1 AND theirs.friend_id <> ?1 "
        "AND theirs.friend_id NOT IN (SELECT friend_id FROM friendships WHERE user_id = ?1) "
        "AND theirs.friend_id NOT IN (SELECT dismissed_id FROM dismissed_suggestions WHERE user_id = ?1) "
        "AND theirs.friend_id NOT IN (SELECT to_id FROM friend_requests WHERE from_id = ?1) "
        "AND theirs.friend_id NOT IN (SELECT from_id FROM friend_requests WHERE to_id = ?1) "
        "AND theirs.friend_id NOT IN (SELECT blocked_id FROM blocks WHERE blocker_id = ?1) "
        "AND theirs.friend_id NOT IN (SELECT blocker_id FROM blocks WHERE blocked_id = ?1) "
        "GROUP BY theirs.friend_id ORDER BY mutual DESC, theirs.friend_id",
        {caller.userId});
    QJsonArray users;
    for (const BackendDatabase::Row& row : rows) {
        const qint64 userId = row.integer(0);
        // Account status comes from the AccountStore and is not part of the query, so deleted
        // users are dropped here.
        if (!isActive(userId)) {
            continue;
        }
        const QJsonObject account = m_accounts.account(userId);
        users.append(QJsonObject{{u"id"_s, userId},
                                 {u"displayName"_s, account.value(u"displayName"_s)},
                                 {u"avatar"_s, account.value(u"avatar"_s)},
                                 {u"mutualFriends"_s, row.integer(1)}});
    }
    return BackendResponse::json(QJsonObject{{u"users"_s, users}});
}

BackendResponse PeopleArea::matchContacts(const BackendRequest& request, const Caller& caller) {
    const QJsonValue phones = request.jsonBody().value(u"phones"_s);
    if (!phones.isArray()) {
        return BackendResponse::error(400, u"BAD_REQUEST"_s, u"phones must be a list"_s);
    }
    // Refused before the loop, since each number costs at least one query. Exactly 1000 still
    // passes.
    if (phones.toArray().size() > kMaxContactPhones) {
        return BackendResponse::error(400, u"BAD_REQUEST"_s, u"At most 1000 numbers at once"_s);
    }
    QJsonArray users;
    for (const QJsonValue& phone : phones.toArray()) {
        // Numbers are compared as exact text, so they must be written just as setPhone stored
        // them.
        const auto rows = m_db.query("SELECT user_id, verified FROM user_phones WHERE phone = ?", {phone.toString()});
        if (rows.empty()) {
            continue;
        }
        const qint64 userId = rows.front().integer(0);
        // The caller's own number, deleted users and pairs with a block either way are skipped
        // silently, just like a number nobody has.
        if (userId == caller.userId || !isActive(userId) || isBlockedBetween(caller.userId, userId)) {
            continue;
        }
        QJsonObject match = userRecord(caller.userId, userId);
        match.insert(u"matchedPhone"_s, phone.toString());
        // A NULL leaves "verified" out of the match altogether, which differs from false: NULL
        // gives no key, 0 gives false and 1 gives true.
        if (!rows.front().isNull(1)) {
            match.insert(u"verified"_s, rows.front().integer(1) != 0);
        }
        users.append(match);
    }
    return BackendResponse::json(QJsonObject{{u"users"_s, users}});
}

BackendResponse PeopleArea::lookup(const BackendRequest& request, const Caller& caller) {
    const QJsonObject body = request.jsonBody();
    std::optional<qint64> found;
    // When the body has both, the email decides and the phone is not tried, even if the email
    // finds nobody.
    if (body.value(u"email"_s).isString()) {
        found = m_accounts.userIdByEmail(body.value(u"email"_s).toString());
    } else if (body.value(u"phone"_s).isString()) {
        const auto rows = m_db.query("SELECT user_id FROM user_phones WHERE phone = ?", {body.value(u"phone"_s).toString()});
        if (!rows.empty()) {
            found = rows.front().integer(0);
        }
    } else {
        return BackendResponse::error(400, u"BAD_REQUEST"_s, u"email or phone is required"_s);
    }
    // Someone who blocked the caller cannot be found by them.
    if (!found || !isActive(*found) || isBlocked(*found, caller.userId)) {
        // Unknown, deleted and blocking users share one answer, so the caller cannot tell that
        // they were blocked.
        return BackendResponse::error(404, u"USER_NOT_FOUND"_s, u"No user with that information"_s);
    }
    // Only the other side's block hides a user here: unlike in matchContacts, someone the caller
    // has blocked can still be found.
    return BackendResponse::json(userRecord(caller.userId, *found));
}

BackendResponse PeopleArea::blockUser(const BackendRequest& request, const Caller& caller) {
    const qint64 userId = requiredUserId(request.jsonBody());
    if (userId == caller.userId) {
        return BackendResponse::error(400, u"BAD_REQUEST"_s, u"You cannot block yourself"_s);
    }
    // Asks only whether the account is known, not isActive, so a deleted user can still be
    // blocked.
    if (!m_accounts.statusOf(userId)) {
        return BackendResponse::error(404, u"USER_NOT_FOUND"_s, u"No such user"_s);
    }
    block(caller.userId, userId);
    return BackendResponse::json(QJsonObject{{u"ok"_s, true}});
}

BackendResponse PeopleArea::report(const BackendRequest& request, const Caller& caller) {
    const QJsonObject body = request.jsonBody();
    const qint64 userId = requiredUserId(body);
    // A missing reason reads as an empty string, which is not in the list, so it is refused like
    // an unknown one.
    if (!kReasons.contains(body.value(u"reason"_s).toString())) {
        return BackendResponse::error(400, u"BAD_REQUEST"_s, u"reason is not known"_s);
    }
    if (!isActive(userId)) {
        return BackendResponse::error(404, u"USER_NOT_FOUND"_s, u"No such user"_s);
    }
    // The whole request body is kept, not just the checked fields, so reports() can show
    // everything the client sent.
    m_db.execute("INSERT INTO reports(reporter_id, body) VALUES(?, ?)",
                 {caller.userId, QString::fromUtf8(request.body)});
    return BackendResponse::json(QJsonObject{{u"ok"_s, true}}, 201);
}

qint64 PeopleArea::friendCount(qint64 userId) {
    return m_db.query("SELECT COUNT(*) FROM friendships WHERE user_id = ?", {userId}).front().integer(0);
}

// Writes the friendship from both sides, which lets the other queries look at user_id alone.
// Repeats are ignored. Pending requests are not touched; accept clears them before it calls this.
void PeopleArea::befriend(qint64 a, qint64 b) {
    m_db.execute("INSERT OR IGNORE INTO friendships(user_id, friend_id) VALUES(?, ?)", {a, b});
    m_db.execute("INSERT OR IGNORE INTO friendships(user_id, friend_id) VALUES(?, ?)", {b, a});
}

// Checks nothing itself: sendRequest makes sure beforehand that the other user is active, not
// blocked and not yet a friend.
void PeopleArea::requestFriendship(qint64 from, qint64 to) {
    m_db.execute("INSERT OR IGNORE INTO friend_requests(from_id, to_id) VALUES(?, ?)", {from, to});
}

// Blocking again adds no row but still repeats the clean-up below. The blocks table keeps the
// direction, while both deletions work in both directions.
void PeopleArea::block(qint64 blocker, qint64 blocked) {
    m_db.execute("INSERT OR IGNORE INTO blocks(blocker_id, blocked_id) VALUES(?, ?)", {blocker, blocked});
    // A block ends the friendship and every request between the two.
    m_db.execute("DELETE FROM friendships WHERE (user_id = ?1 AND friend_id = ?2) OR (user_id = ?2 AND friend_id = ?1)", {blocker, blocked});
    m_db.execute("DELETE FROM friend_requests WHERE (from_id = ?1 AND to_id = ?2) OR (from_id = ?2 AND to_id = ?1)", {blocker, blocked});
}

// Looks in one direction only; isBlockedBetween asks both ways.
bool PeopleArea::isBlocked(qint64 blocker, qint64 blocked) {
    return !m_db.query("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?", {blocker, blocked}).empty();
}

bool PeopleArea::isBlockedBetween(qint64 a, qint64 b) {
    return isBlocked(a, b) || isBlocked(b, a);
}

// One row is enough to look for, because befriend writes both and the deletions remove both.
bool PeopleArea::areFriends(qint64 a, qint64 b) {
    return !m_db.query("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?", {a, b}).empty();
}

// Directed: a request from b to a does not count as one from a to b. userRecord tells outgoing
// from incoming by swapping the arguments.
bool PeopleArea::hasRequest(qint64 from, qint64 to) {
    return !m_db.query("SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?", {from, to}).empty();
}

// A number has one owner, so setting it again moves it to the new user and replaces its verified
// state; one user may hold several numbers.
void PeopleArea::setPhone(qint64 userId, const QString& phone, std::optional<bool> verified) {
    // An empty optional is stored as NULL, true as 1 and false as 0, the three cases matchContacts
    // tells apart.
    m_db.execute("INSERT OR REPLACE INTO user_phones(phone, user_id, verified) VALUES(?, ?, ?)",
                 {phone, userId, verified ? SqlValue(qint64(*verified)) : SqlValue(nullptr)});
}

// Returns the stored request bodies in order of id, as UTF-8 bytes.
QList<QByteArray> PeopleArea::reports() {
    QList<QByteArray> bodies;
    for (const BackendDatabase::Row& row : m_db.query("SELECT body FROM reports ORDER BY id")) {
        bodies << row.text(0).toUtf8();
    }
    return bodies;
}

} // namespace ravolin::testbackend
