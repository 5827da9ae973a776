/*
 * Stores the push tokens of each user's devices in one table and gives them back in order of
 * registration. Both routes run inside requireUser, and the user id comes from the Caller and not
 * from the body, so a request reaches only the rows of its own user. Nothing is cached here:
 * tokensOf reads the table anew on each call and sees the latest registration or removal.
 */
#include "devices/devices_area.h"

#include "server/backend_request.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

namespace {

// The pair of user and token is unique, so two users can hold the same token, each in a row of
// their own. caps holds a JSON list as text. IF NOT EXISTS lets the constructor run on a database
// that already has the table.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS device_tokens(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL,
  token TEXT NOT NULL,
  platform TEXT NOT NULL,
  kind TEXT NOT NULL,
  caps TEXT NOT NULL,
  UNIQUE(user_id, token));
)sql";

// The body's text under key; 400 when it is missing, not a text or empty.
QString requiredText(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (!value.isString() || value.toString().isEmpty()) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, key + u" must be a text"_s);
    }
    return value.toString();
}

} // namespace

DevicesArea::DevicesArea(BackendDatabase& database, UsersArea& users) : m_db(database), m_users(users) {
    m_db.executeScript(kSchema);
}

void DevicesArea::addRoutes(Router& router) {
    router.add(u"PUT"_s, u"/v1/devices"_s,
               m_users.requireUser([this](const BackendRequest& request, const Caller& caller) { return put(request, caller); }));
    router.add(u"DELETE"_s, u"/v1/devices"_s, m_users.requireUser([this](const BackendRequest& request, const Caller& caller) {
                   m_db.execute("DELETE FROM device_tokens WHERE user_id = ? AND token = ?",
                                {caller.userId, requiredText(request.jsonBody(), u"token"_s)});
                   return BackendResponse::noContent();
               }));
}

// All the checks come before the first statement, so a request refused with 400 leaves an earlier
// registration as it was.
BackendResponse DevicesArea::put(const BackendRequest& request, const Caller& caller) {
    const QJsonObject body = request.jsonBody();
    const QString token = requiredText(body, u"token"_s);
    const QString platform = requiredText(body, u"platform"_s);
    const QJsonValue kind = body.value(u"kind"_s);
    // Leaving the key out is fine, but an explicit null is neither undefined nor a text and gives
    // 400. The same holds for caps.
    if (!kind.isUndefined() && !kind.isString()) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"kind must be a text"_s);
    }
    const QJsonValue caps = body.value(u"caps"_s);
    if (!caps.isUndefined() && !caps.isArray()) {
        throw BackendFailure(400, u"BAD_REQUEST"_s, u"caps must be a list"_s);
    }
    // A token registered again moves to the newest registration.
    m_db.execute("DELETE FROM device_tokens WHERE user_id = ? AND token = ?", {caller.userId, token});
    // The new row gets a higher id than the remaining ones, and tokensOf sorts by it. With A as 1
    // and B as 2, registering A again stores it as 3, and the order becomes B, A. Without the
    // delete before it, the insert would break the unique pair. Absent caps are stored as [].
    m_db.execute("INSERT INTO device_tokens(user_id, token, platform, kind, caps) VALUES(?, ?, ?, ?, ?)",
                 {caller.userId, token, platform, kind.toString(),
                  QString::fromUtf8(QJsonDocument(caps.toArray()).toJson(QJsonDocument::Compact))});
    return BackendResponse::noContent();
}

// The numbers given to row.text follow the column order of the SELECT, so both have to change
// together. An entry of caps that is no text comes back as an empty one: ["a", 5] gives "a" and
// "".
QList<DeviceToken> DevicesArea::tokensOf(qint64 userId) {
    QList<DeviceToken> tokens;
    for (const BackendDatabase::Row& row :
         m_db.query("SELECT token, platform, kind, caps FROM device_tokens WHERE user_id = ? ORDER BY id", {userId})) {
        QStringList caps;
        for (const QJsonValue& cap : QJsonDocument::fromJson(row.text(3).toUtf8()).array()) {
            caps << cap.toString();
        }
        tokens << DeviceToken{row.text(0), row.text(1), row.text(2), caps};
    }
    return tokens;
}

} // namespace ravolin::testbackend
