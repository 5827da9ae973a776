#include "people/people_area.h"

#include "server/backend_database.h"
#include "server/backend_request.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

namespace {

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
)sql";

// The reasons a report may give.
const QStringList kReasons{u"SPAM"_s, u"ABUSE"_s, u"SEXUAL"_s, u"VIOLENCE"_s, u"OTHER"_s};

qint64 userIdParam(const BackendRequest& request, const QString& name) {
    bool ok = false;
    const qint64 id = request.params.value(name).toLongLong(&ok);
    if (!ok) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, name + u" must be a number"_s);
    }
    return id;
}

qint64 requiredUserId(const QJsonObject& body) {
    const QJsonValue value = body.value(u"userId"_s);
    if (!value.isDouble()) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"userId must be a number"_s);
    }
    return static_cast<qint64>(value.toDouble());
}

} // namespace

PeopleArea::PeopleArea(BackendDatabase& database, AccountStore& accounts, UsersArea& users) : m_db(database), m_accounts(accounts), m_users(users) {
    m_db.executeScript(kSchema);
}

void PeopleArea::addRoutes(Router& router) {
    router.add(u"GET"_s, u"/v1/users/:id"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const qint64 id = userIdParam(request, u"id"_s);
                   const std::optional<UserStatus> status = m_accounts.statusOf(id);
                   if (!status || *status == UserStatus::deleted) {
                       return BackendResponse::error(404, u"USER_NOT_FOUND"_s, u"No such user"_s);
                   }
                   return BackendResponse::json(userRecord(caller.userId, id));
               }));
    router.add(u"GET"_s, u"/v1/friends"_s, m_users.requireUser([this](const BackendRequest&, const Caller& caller) {
                   return usersAnswer(caller.userId, "SELECT friend_id FROM friendships WHERE user_id = ? ORDER BY friend_id", {caller.userId});
               }));
    router.add(u"GET"_s, u"/v1/friends/requests"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   const QString dir = request.query.queryItemValue(u"dir"_s);
                   if (dir == u"in"_s) {
                       return usersAnswer(caller.userId, "SELECT from_id FROM friend_requests WHERE to_id = ? ORDER BY from_id", {caller.userId});
                   }
                   if (dir == u"out"_s) {
                       return usersAnswer(caller.userId, "SELECT to_id FROM friend_requests WHERE from_id = ? ORDER BY to_id", {caller.userId});
                   }
                   return BackendResponse::error(400, u"BAD_REQUEST"_s, u"dir must be in or out"_s);
               }));
    router.add(u"GET"_s, u"/v1/blocks"_s, m_users.requireUser([this](const BackendRequest&, const Caller& caller) {
                   return usersAnswer(caller.userId, "SELECT blocked_id FROM blocks WHERE blocker_id = ? ORDER BY rowid", {caller.userId});
               }));
    router.add(u"POST"_s, u"/v1/blocks"_s,
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) { return block(request, caller); }));
    router.add(u"DELETE"_s, u"/v1/blocks/:userId"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   m_db.execute("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?", {caller.userId, userIdParam(request, u"userId"_s)});
                   return BackendResponse::noContent();
               }));
    router.add(u"POST"_s, u"/v1/reports"_s,
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) { return report(request, caller); }));
}

QJsonObject PeopleArea::userRecord(qint64 viewerId, qint64 userId) {
    const QJsonObject account = m_accounts.account(userId);
    QString friendship = u"none"_s;
    if (!m_db.query("SELECT 1 FROM friendships WHERE user_id = ? AND friend_id = ?", {viewerId, userId}).empty()) {
        friendship = u"friends"_s;
    } else if (!m_db.query("SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?", {viewerId, userId}).empty()) {
        friendship = u"outgoing"_s;
    } else if (!m_db.query("SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?", {userId, viewerId}).empty()) {
        friendship = u"incoming"_s;
    }
    return QJsonObject{{u"id"_s, userId},
                       {u"displayName"_s, account.value(u"displayName"_s)},
                       {u"bio"_s, account.value(u"bio"_s)},
                       {u"avatar"_s, account.value(u"avatar"_s)},
                       {u"friendship"_s, friendship},
                       {u"online"_s, false},
                       {u"createdAt"_s, account.value(u"createdAt"_s)}};
}

BackendResponse PeopleArea::usersAnswer(qint64 viewerId, const char* sql,
                                        const std::vector<SqlValue>& parameters) {
    QJsonArray users;
    for (const BackendDatabase::Row& row : m_db.query(sql, parameters)) {
        users.append(userRecord(viewerId, row.integer(0)));
    }
    return BackendResponse::json(QJsonObject{{u"users"_s, users}});
}

BackendResponse PeopleArea::block(const BackendRequest& request, const Caller& caller) {
    const qint64 userId = requiredUserId(request.jsonBody());
    if (userId == caller.userId) {
        return BackendResponse::error(400, u"BAD_REQUEST"_s, u"You cannot block yourself"_s);
    }
    if (!m_accounts.statusOf(userId)) {
        return BackendResponse::error(404, u"USER_NOT_FOUND"_s, u"No such user"_s);
    }
    m_db.execute("INSERT OR IGNORE INTO blocks(blocker_id, blocked_id) VALUES(?, ?)", {caller.userId, userId});
    m_db.execute("DELETE FROM friendships WHERE (user_id = ? AND friend_id = ?) OR (user_id = ? AND friend_id = ?)",
                 {caller.userId, userId, userId, caller.userId});
    return BackendResponse::json(QJsonObject{{u"ok"_s, true}});
}

BackendResponse PeopleArea::report(const BackendRequest& request, const Caller& caller) {
    const QJsonObject body = request.jsonBody();
    const qint64 userId = requiredUserId(body);
    if (!kReasons.contains(body.value(u"reason"_s).toString())) {
        return BackendResponse::error(400, u"BAD_REQUEST"_s, u"reason is not known"_s);
    }
    const std::optional<UserStatus> status = m_accounts.statusOf(userId);
    if (!status || *status == UserStatus::deleted) {
        return BackendResponse::error(404, u"USER_NOT_FOUND"_s, u"No such user"_s);
    }
    m_db.execute("INSERT INTO reports(reporter_id, body) VALUES(?, ?)",
                 {caller.userId, QString::fromUtf8(request.body)});
    return BackendResponse::json(QJsonObject{{u"ok"_s, true}}, 201);
}

qint64 PeopleArea::friendCount(qint64 userId) {
    return m_db.query("SELECT COUNT(*) FROM friendships WHERE user_id = ?", {userId}).front().integer(0);
}

void PeopleArea::befriend(qint64 a, qint64 b) {
    m_db.execute("INSERT OR IGNORE INTO friendships(user_id, friend_id) VALUES(?, ?)", {a, b});
    m_db.execute("INSERT OR IGNORE INTO friendships(user_id, friend_id) VALUES(?, ?)", {b, a});
}

void PeopleArea::requestFriendship(qint64 from, qint64 to) {
    m_db.execute("INSERT OR IGNORE INTO friend_requests(from_id, to_id) VALUES(?, ?)", {from, to});
}

bool PeopleArea::isBlocked(qint64 blocker, qint64 blocked) {
    return !m_db.query("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?", {blocker, blocked}).empty();
}

QList<QByteArray> PeopleArea::reports() {
    QList<QByteArray> bodies;
    for (const BackendDatabase::Row& row : m_db.query("SELECT body FROM reports ORDER BY id")) {
        bodies << row.text(0).toUtf8();
    }
    return bodies;
}

} // namespace ravolin::testbackend
