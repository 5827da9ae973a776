/*
 * Keeps users, sessions and two kinds of tokens in four SQL tables, and decides which tokens still
 * count. The session is what gets revoked: issuePair hangs an access and a refresh token on it,
 * callerFor turns an access token back into a user, and refresh swaps a refresh token for a new
 * pair. Tokens are looked up by hash, so their plain text leaves the store only in the answer that
 * issues them. Times are compared in milliseconds of the injected clock. Photo links and counts in
 * an account come from the callbacks given to setSources, which may be left empty.
 */
#include "users/account_store.h"

#include "server/backend_database.h"
#include "server/backend_request.h"
#include "server/secrets.h"

#include <QCryptographicHash>
#include <QJsonValue>

namespace ravolin::testbackend {

namespace {

// Longest accepted display name.
constexpr int kMaxDisplayName = 64;
// Longest accepted bio.
constexpr int kMaxBio = 500;
// Longest accepted phone number.
constexpr int kMaxPhone = 32;
// Longest accepted media id of an avatar.
constexpr int kMaxMediaId = 64;

// SQLite's UNIQUE lets NULL repeat, so many users can go without an e-mail. superseded_at and
// expires_at are milliseconds since the epoch. successor_hash links a used refresh token to the
// one issued for it, and refresh_hash links an access token to the refresh token of its pair;
// retireChain relies on both.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  email TEXT UNIQUE,
  password_salt BLOB NOT NULL,
  password_digest BLOB NOT NULL,
  display_name TEXT,
  bio TEXT,
  contact_phone TEXT,
  avatar_media_id TEXT,
  show_presence INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL DEFAULT 'active',
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS refresh_tokens(
  token_hash BLOB PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  superseded_at INTEGER,
  successor_hash BLOB,
  retired INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS access_tokens(
  token_hash BLOB PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES sessions(id),
  refresh_hash BLOB,
  expires_at INTEGER NOT NULL);
)sql";

// These texts are what the status column stores, so the schema's default must match one of them.
// The return after the switch only serves a value outside the enum.
QString statusText(UserStatus status) {
    switch (status) {
    case UserStatus::active:
        return QStringLiteral("active");
    case UserStatus::banned:
        return QStringLiteral("banned");
    case UserStatus::deleted:
        return QStringLiteral("deleted");
    }
    return QStringLiteral("active");
}

QJsonValue nullableText(const BackendDatabase::Row& row, int column) {
    return row.isNull(column) ? QJsonValue(QJsonValue::Null) : QJsonValue(row.text(column));
}

// A text of at most maxLength characters, or null when nullable.
SqlValue profileText(const QJsonValue& value, const QString& key, int maxLength, bool nullable) {
    // Null becomes SQL NULL only for a nullable key; for the others it fails the string check
    // below.
    if (nullable && value.isNull()) {
        return nullptr;
    }
    // The length is taken before trimming, in UTF-16 units, so outer spaces use up the limit: 60
    // letters and 5 spaces make 65 and fail a limit of 64.
    if (!value.isString() || value.toString().size() > maxLength) {
        throw BackendFailure(400, QStringLiteral("VALIDATION_FAILED"), QStringLiteral("Invalid ") + key);
    }
    return value.toString().trimmed();
}

} // namespace

std::optional<UserStatus> userStatusFromText(const QString& text) {
    // Compares against statusText, so the spellings live in one place. The match is
    // case-sensitive.
    for (UserStatus status : {UserStatus::active, UserStatus::banned, UserStatus::deleted}) {
        if (statusText(status) == text) {
            return status;
        }
    }
    return std::nullopt;
}

QJsonObject IssuedTokens::toJson() const {
    return QJsonObject{{QStringLiteral("accessToken"), accessToken},
                       {QStringLiteral("refreshToken"), refreshToken},
                       {QStringLiteral("userId"), userId}};
}

AccountStore::AccountStore(BackendDatabase& database, Clock& clock, Settings settings)
    : m_db(database), m_clock(clock), m_settings(settings) {
    // IF NOT EXISTS keeps the rows of a database file that is opened again. It also means that a
    // column added to the schema does not reach a table that already exists.
    m_db.executeScript(kSchema);
}

SeededUser AccountStore::createUser(const NewUser& user) {
    // Checked before the insert, so that a taken address is answered 409 instead of running into
    // the UNIQUE constraint. An account marked deleted keeps its row, so its address stays taken.
    if (!user.email.isEmpty() && !m_db.query("SELECT id FROM users WHERE email = ?", {user.email}).empty()) {
        throw BackendFailure(409, QStringLiteral("EMAIL_EXISTS"), QStringLiteral("The e-mail is taken"));
    }
    const QString password = user.password.isEmpty() ? randomText(QString(), 12) : user.password;
    const QByteArray salt = randomBytes(kSecretBytes);
    const QByteArray digest = passwordDigest(password, salt);
    const SqlValue displayName = user.displayName.isEmpty() ? SqlValue(nullptr) : SqlValue(user.displayName);
    // A missing e-mail goes in as NULL, because a second empty string would break the UNIQUE rule.
    m_db.execute("INSERT INTO users(email, password_salt, password_digest, display_name, created_at) VALUES(?, ?, ?, ?, ?)",
                 {user.email.isEmpty() ? SqlValue(nullptr) : SqlValue(user.email), salt, digest, displayName,
                  m_clock.now().toString(Qt::ISODate)});
    // The table holds only the digest, so a generated password can be learned from this answer
    // alone.
    return SeededUser{m_db.lastInsertId(), user.email, password};
}

IssuedTokens AccountStore::issueSession(qint64 userId) {
    m_db.execute("INSERT INTO sessions(user_id) VALUES(?)", {userId});
    // The session id is read before issuePair inserts its token rows, which would move the last
    // insert id on.
    return issuePair(m_db.lastInsertId(), userId);
}

// Leaves the sessions alone: a banned user's tokens still resolve in callerFor, so the answer can
// name the ban instead of a bad token.
bool AccountStore::setStatus(qint64 userId, UserStatus status) {
    return m_db.execute("UPDATE users SET status = ? WHERE id = ?", {statusText(status), userId}) > 0;
}

std::optional<UserStatus> AccountStore::statusOf(qint64 userId) {
    const auto rows = m_db.query("SELECT status FROM users WHERE id = ?", {userId});
    return rows.empty() ? std::nullopt : userStatusFromText(rows.front().text(0));
}

std::optional<qint64> AccountStore::userIdByEmail(const QString& email) {
    const auto rows = m_db.query("SELECT id FROM users WHERE email = ?", {email});
    return rows.empty() ? std::nullopt : std::optional<qint64>(rows.front().integer(0));
}

void AccountStore::expireAccessTokens() {
    // Zero fails the expires_at check in callerFor for a clock past the epoch. Refresh tokens are
    // untouched, so clients can still get a new pair.
    m_db.execute("UPDATE access_tokens SET expires_at = 0");
}

std::variant<IssuedTokens, Refusal> AccountStore::refresh(const QString& refreshToken) {
    const QByteArray presented = tokenHash(refreshToken);
    // A revoked session drops out of this join, so its tokens are refused just like unknown ones.
    const auto rows = m_db.query(
        "SELECT r.session_id, r.superseded_at, s.user_id, u.status, r.retired, r.successor_hash FROM refresh_tokens r "
        "JOIN sessions s ON s.id = r.session_id JOIN users u ON u.id = s.user_id "
        "WHERE r.token_hash = ? AND s.revoked = 0",
        {presented});
    const Refusal invalid{401, QStringLiteral("INVALID_REFRESH_TOKEN")};
    if (rows.empty()) {
        return invalid;
    }
    const auto& row = rows.front();
    const qint64 sessionId = row.integer(0);
    const qint64 graceMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_settings.refreshGrace).count();
    const bool superseded = !row.isNull(1);
    // With the default grace of 60 s, a token first used at 1,000,000 ms is still taken at
    // 1,060,000 and ends the session at 1,060,001. A retired token ends it at once. This comes
    // before the status check, so a late repeat ends a banned user's session too.
    if (row.integer(4) != 0 || (superseded && nowMs() > row.integer(1) + graceMs)) {
        // A used token coming back after its grace period (or one whose chain was retired)
        // was copied: whoever holds the session now, it is no longer safe.
        m_db.execute("UPDATE sessions SET revoked = 1 WHERE id = ?", {sessionId});
        return invalid;
    }
    const auto status = userStatusFromText(row.text(3));
    // These refusals write nothing, so an unused token is still unused if the ban is lifted.
    if (status == UserStatus::banned) {
        return Refusal{403, QStringLiteral("ACCOUNT_BANNED")};
    }
    if (status == UserStatus::deleted) {
        return Refusal{403, QStringLiteral("ACCOUNT_DELETED")};
    }
    // Must run before the update below, which overwrites successor_hash and with it the way to the
    // old chain. If R1 gave R2 and R2 gave R3, a timely repeat of R1 retires R2 and R3, and the
    // new R4 becomes R1's successor.
    if (superseded && !row.isNull(5)) {
        // A repeat whose first answer was lost: the pair handed out then is retired, so
        // that only one chain of tokens lives on.
        retireChain(row.blob(5));
    }
    // On a first use, the access token of the old pair is left to run out at its own time.
    const IssuedTokens issued = issuePair(sessionId, row.integer(2));
    // The presented token stays valid for the grace period from its first use only.
    m_db.execute("UPDATE refresh_tokens SET superseded_at = COALESCE(superseded_at, ?), successor_hash = ? WHERE token_hash = ?",
                 {nowMs(), tokenHash(issued.refreshToken), presented});
    return issued;
}

void AccountStore::retireChain(QByteArray refreshHash) {
    // Each step flags one refresh token, expires the access token issued with it and moves on to
    // the token it was swapped for. A NULL successor or an absent row empties the hash and ends
    // the walk.
    while (!refreshHash.isEmpty()) {
        m_db.execute("UPDATE refresh_tokens SET retired = 1 WHERE token_hash = ?", {refreshHash});
        m_db.execute("UPDATE access_tokens SET expires_at = 0 WHERE refresh_hash = ?", {refreshHash});
        const auto next = m_db.query("SELECT successor_hash FROM refresh_tokens WHERE token_hash = ?", {refreshHash});
        refreshHash = next.empty() || next.front().isNull(0) ? QByteArray() : next.front().blob(0);
    }
}

void AccountStore::revokeSessionOf(const QString& refreshToken) {
    // An unknown token matches no session and changes nothing, without an error. The flag shuts
    // out the session's access tokens as well, since callerFor checks it.
    m_db.execute("UPDATE sessions SET revoked = 1 WHERE id IN (SELECT session_id FROM refresh_tokens WHERE token_hash = ?)",
                 {tokenHash(refreshToken)});
}

std::optional<Caller> AccountStore::callerFor(const QString& accessToken) {
    // Expiry and revocation are filtered here, but the status is only reported, so whoever uses
    // the result must check for a ban. A token with expires_at 1,900,000 is accepted at 1,899,999
    // and refused at 1,900,000.
    const auto rows = m_db.query(
        "SELECT s.user_id, u.status FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
        "JOIN users u ON u.id = s.user_id WHERE a.token_hash = ? AND a.expires_at > ? AND s.revoked = 0",
        {tokenHash(accessToken), nowMs()});
    if (rows.empty()) {
        return std::nullopt;
    }
    return Caller{rows.front().integer(0), userStatusFromText(rows.front().text(1)).value_or(UserStatus::active)};
}

QJsonObject AccountStore::account(qint64 userId) {
    const auto rows = m_db.query(
        "SELECT id, email, contact_phone, display_name, bio, show_presence, created_at, avatar_media_id FROM users WHERE id = ?",
        {userId});
    if (rows.empty()) {
        throw BackendFailure(404, QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user"));
    }
    const auto& row = rows.front();
    return QJsonObject{
        {QStringLiteral("id"), row.integer(0)},
        {QStringLiteral("email"), nullableText(row, 1)},
        {QStringLiteral("contactPhone"), nullableText(row, 2)},
        {QStringLiteral("displayName"), nullableText(row, 3)},
        {QStringLiteral("bio"), nullableText(row, 4)},
        {QStringLiteral("avatar"), avatarLink(row, 7)},
        {QStringLiteral("showPresence"), row.integer(5) != 0},
        {QStringLiteral("stats"), stats(userId)},
        {QStringLiteral("createdAt"), row.text(6)},
    };
}

QJsonValue AccountStore::avatarLink(const BackendDatabase::Row& row, int column) const {
    // Null covers three cases: no photo chosen, no media source set, or an id for which the source
    // has no media.
    if (row.isNull(column) || !m_sources.renderMedia) {
        return QJsonValue(QJsonValue::Null);
    }
    const QJsonObject media = m_sources.renderMedia(row.text(column));
    if (media.isEmpty()) {
        return QJsonValue(QJsonValue::Null);
    }
    return QJsonObject{{QStringLiteral("id"), media.value(QStringLiteral("id"))},
                       {QStringLiteral("url"), media.value(QStringLiteral("url"))},
                       {QStringLiteral("expiresAt"), media.value(QStringLiteral("expiresAt"))}};
}

QJsonObject AccountStore::stats(qint64 userId) const {
    // The source is tested first because calling an empty std::function throws.
    const auto count = [userId](const std::function<qint64(qint64)>& source) { return source ? source(userId) : 0; };
    return QJsonObject{{QStringLiteral("friends"), count(m_sources.friendCount)},
                       {QStringLiteral("posts"), count(m_sources.postCount)},
                       {QStringLiteral("saved"), count(m_sources.savedCount)}};
}

void AccountStore::updateProfile(qint64 userId, const QJsonObject& change) {
    struct Column {
        const char* key;
        const char* sql;
        int maxLength;
        bool nullable;
    };
    // The SQL is a fixed text for each key, so a key outside this table is ignored and never
    // becomes part of a statement.
    static const Column kTextColumns[] = {
        {"displayName", "UPDATE users SET display_name = ? WHERE id = ?", kMaxDisplayName, false},
        {"bio", "UPDATE users SET bio = ? WHERE id = ?", kMaxBio, false},
        {"contactPhone", "UPDATE users SET contact_phone = ? WHERE id = ?", kMaxPhone, false},
        {"avatarMediaId", "UPDATE users SET avatar_media_id = ? WHERE id = ?", kMaxMediaId, true},
    };
    std::vector<std::pair<const char*, SqlValue>> updates;
    for (const Column& column : kTextColumns) {
        const QString key = QString::fromLatin1(column.key);
        if (change.contains(key)) {
            updates.emplace_back(column.sql, profileText(change.value(key), key, column.maxLength, column.nullable));
        }
    }
    // An absent key reads as undefined and null removes the photo, so ownership is checked only
    // for a string, and only when an ownsMedia source is set.
    const QJsonValue photo = change.value(QStringLiteral("avatarMediaId"));
    if (photo.isString() && m_sources.ownsMedia && !m_sources.ownsMedia(photo.toString(), userId)) {
        throw BackendFailure(400, QStringLiteral("INVALID_MEDIA"), QStringLiteral("The photo is not an upload of this user"));
    }
    if (change.contains(QStringLiteral("showPresence"))) {
        const QJsonValue value = change.value(QStringLiteral("showPresence"));
        if (!value.isBool()) {
            throw BackendFailure(400, QStringLiteral("VALIDATION_FAILED"), QStringLiteral("Invalid showPresence"));
        }
        updates.emplace_back("UPDATE users SET show_presence = ? WHERE id = ?", qint64(value.toBool() ? 1 : 0));
    }
    // Validated as a whole first, so a bad key changes nothing.
    for (const auto& [sql, value] : updates) {
        m_db.execute(sql, {value, userId});
    }
}

void AccountStore::deleteAccount(qint64 userId) {
    // The row and its profile stay. Because the sessions are revoked too, old access tokens then
    // find no caller at all.
    setStatus(userId, UserStatus::deleted);
    m_db.execute("UPDATE sessions SET revoked = 1 WHERE user_id = ?", {userId});
}

QString AccountStore::newToken(const QString& prefix) const {
    return randomText(prefix);
}

IssuedTokens AccountStore::issuePair(qint64 sessionId, qint64 userId) {
    const QString accessToken = newToken(QStringLiteral("at_"));
    const QString refreshToken = newToken(QStringLiteral("rt_"));
    // The default 15 minutes become 900,000 ms, so an access token issued at 1,000,000 expires at
    // 1,900,000. The refresh token gets no expiry of its own; it ends through use, retirement or
    // revocation.
    const qint64 lifetimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_settings.accessTokenLifetime).count();
    m_db.execute("INSERT INTO refresh_tokens(token_hash, session_id) VALUES(?, ?)", {tokenHash(refreshToken), sessionId});
    m_db.execute("INSERT INTO access_tokens(token_hash, session_id, refresh_hash, expires_at) VALUES(?, ?, ?, ?)",
                 {tokenHash(accessToken), sessionId, tokenHash(refreshToken), nowMs() + lifetimeMs});
    return IssuedTokens{accessToken, refreshToken, userId};
}

qint64 AccountStore::nowMs() const {
    return m_clock.now().toMSecsSinceEpoch();
}

} // namespace ravolin::testbackend
