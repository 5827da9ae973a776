/*
 * Keeps the emulated identity service's state in SQL tables and turns sign-ups, sign-ins and
 * refreshes into token pairs. The sign-in paths end in issueTokens, which stores hashes of a new
 * ID and refresh token and returns the plain texts. claimsOf turns an ID token back into an
 * identity, and lookup and sendVerification build on it. Mails are rows whose code followLink uses
 * up to verify an address or set a password. Addresses are normalised before they are stored or
 * searched in identities, because the SQL compares them exactly.
 */
#include "identity/identity_store.h"

#include "server/backend_database.h"
#include "server/secrets.h"

#include <QCryptographicHash>

#include <QRegularExpression>

namespace ravolin::testbackend {

namespace {

// The identity service refuses shorter passwords.
constexpr int kMinPasswordLength = 6;

const QString kPasswordProvider = QStringLiteral("password");

// The INTEGER PRIMARY KEY columns position and id are left out of the inserts, so SQLite numbers
// the rows as they arrive; sorting by them gives the order of adding. The password columns and the
// display name may be NULL, which marks an identity without a password or a name.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS identities(
  local_id TEXT PRIMARY KEY,
  email TEXT UNIQUE,
  password_salt BLOB,
  password_digest BLOB,
  email_verified INTEGER NOT NULL DEFAULT 0,
  display_name TEXT,
  backend_user_id INTEGER);
CREATE TABLE IF NOT EXISTS identity_providers(
  local_id TEXT NOT NULL REFERENCES identities(local_id),
  provider_id TEXT NOT NULL,
  federated_id TEXT NOT NULL,
  position INTEGER PRIMARY KEY,
  UNIQUE(provider_id, federated_id));
CREATE TABLE IF NOT EXISTS identity_id_tokens(
  token_hash BLOB PRIMARY KEY,
  local_id TEXT NOT NULL,
  email_verified INTEGER NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS identity_refresh_tokens(
  token_hash BLOB PRIMARY KEY,
  local_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS identity_external_tokens(
  token_hash BLOB PRIMARY KEY,
  provider_id TEXT NOT NULL,
  subject TEXT NOT NULL,
  email TEXT NOT NULL,
  email_verified INTEGER NOT NULL,
  display_name TEXT,
  nonce_hash TEXT);
CREATE TABLE IF NOT EXISTS identity_mails(
  id INTEGER PRIMARY KEY,
  request_type TEXT NOT NULL,
  email TEXT NOT NULL,
  oob_code TEXT NOT NULL UNIQUE,
  used INTEGER NOT NULL DEFAULT 0);
)sql";

// The identity service compares addresses without regard to case.
QString normalisedEmail(const QString& email) {
    return email.trimmed().toLower();
}

void requireValidEmail(const QString& email) {
    static const QRegularExpression pattern(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    if (email.isEmpty()) {
        throw IdentityFailure(QStringLiteral("MISSING_EMAIL"));
    }
    if (!pattern.match(email).hasMatch()) {
        throw IdentityFailure(QStringLiteral("INVALID_EMAIL"));
    }
}

// Stores an empty text as NULL; identityById turns the NULL back into an empty string.
SqlValue nullable(const QString& text) {
    return text.isEmpty() ? SqlValue(nullptr) : SqlValue(text);
}

} // namespace

// The schema creates what is absent, so opening a database file that already holds identities
// keeps them.
IdentityStore::IdentityStore(BackendDatabase& database, Clock& clock) : m_db(database), m_clock(clock) {
    m_db.executeScript(kSchema);
}

// The checks run in a fixed order and the first failure decides the message: a five-character
// password for a taken address answers WEAK_PASSWORD, not EMAIL_EXISTS.
Identity IdentityStore::createIdentity(const NewIdentity& identity) {
    const QString email = normalisedEmail(identity.email);
    requireValidEmail(email);
    if (identity.password.isEmpty()) {
        throw IdentityFailure(QStringLiteral("MISSING_PASSWORD"));
    }
    if (identity.password.size() < kMinPasswordLength) {
        throw IdentityFailure(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters"));
    }
    // Asked before the insert so that a duplicate becomes the service's refusal instead of a
    // violation of the UNIQUE constraint on email.
    if (identityByEmail(email)) {
        throw IdentityFailure(QStringLiteral("EMAIL_EXISTS"));
    }
    const QString localId = randomText(QStringLiteral("uid_"), 15);
    // The salt is stored beside the digest because signInWithPassword needs the same one to
    // compute a digest it can compare.
    const QByteArray salt = randomBytes(kSecretBytes);
    m_db.execute("INSERT INTO identities(local_id, email, password_salt, password_digest, email_verified, display_name) "
                 "VALUES(?, ?, ?, ?, ?, ?)",
                 {localId, email, salt, passwordDigest(identity.password, salt), qint64(identity.emailVerified ? 1 : 0),
                  nullable(identity.displayName)});
    // For the password provider the federated id is the normalised address itself.
    addProvider(localId, kPasswordProvider, email);
    // Reads the row back so that the result includes the provider just added. The dereference
    // relies on the insert above having succeeded.
    return *identityById(localId);
}

IdentityTokens IdentityStore::signUp(const QString& email, const QString& password) {
    return issueTokens(createIdentity(NewIdentity{email, password, false, {}}));
}

IdentityTokens IdentityStore::signInWithPassword(const QString& email, const QString& password) {
    const QString normalised = normalisedEmail(email);
    requireValidEmail(normalised);
    if (password.isEmpty()) {
        throw IdentityFailure(QStringLiteral("MISSING_PASSWORD"));
    }
    const auto rows = m_db.query("SELECT local_id, password_salt, password_digest FROM identities WHERE email = ?", {normalised});
    // The order matters: no row must be ruled out before front(), and a NULL digest, as on an
    // identity created by an external sign-in, before the comparison. An unknown address, an
    // identity without a password and a wrong password give the same message.
    if (rows.empty() || rows.front().isNull(2) || passwordDigest(password, rows.front().blob(1)) != rows.front().blob(2)) {
        throw IdentityFailure(QStringLiteral("INVALID_LOGIN_CREDENTIALS"));
    }
    return issueTokens(*identityById(rows.front().text(0)));
}

// Finds the identity in three steps: by provider and subject, then by e-mail, and otherwise by
// creating one. The subject comes first, so a user whose address at the provider has changed still
// reaches the identity linked earlier.
IdentityTokens IdentityStore::signInWithExternal(const QString& providerId, const QString& externalToken, const QString& rawNonce) {
    const auto rows = m_db.query("SELECT provider_id, subject, email, email_verified, display_name, nonce_hash "
                                 "FROM identity_external_tokens WHERE token_hash = ?",
                                 {tokenHash(externalToken)});
    if (rows.empty() || rows.front().text(0) != providerId) {
        throw IdentityFailure(QStringLiteral("INVALID_IDP_RESPONSE : the ID token is not valid"));
    }
    const auto& token = rows.front();
    // The nonce is checked just for tokens stored with a hash. toHex writes lower-case digits, so
    // a hash handed in ready-made has to be lower-case hex too.
    if (!token.isNull(5) &&
        QString::fromLatin1(QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex()) != token.text(5)) {
        throw IdentityFailure(QStringLiteral("MISSING_OR_INVALID_NONCE : Nonce is missing in the request."));
    }
    const QString subject = token.text(1);
    const QString email = normalisedEmail(token.text(2));
    const bool verified = token.integer(3) != 0;
    const auto linked =
        m_db.query("SELECT local_id FROM identity_providers WHERE provider_id = ? AND federated_id = ?", {providerId, subject});
    if (!linked.empty()) {
        // An existing link ends the search here; the token's address, verified flag and name are
        // not copied to the identity.
        return issueTokens(*identityById(linked.front().text(0)));
    }
    std::optional<Identity> identity = identityByEmail(email);
    if (!identity) {
        const QString localId = randomText(QStringLiteral("uid_"), 15);
        // The password columns stay NULL, so signInWithPassword refuses this identity until a
        // password reset stores a digest.
        m_db.execute("INSERT INTO identities(local_id, email, email_verified, display_name) VALUES(?, ?, ?, ?)",
                     {localId, email, qint64(verified ? 1 : 0), token.isNull(4) ? SqlValue(nullptr) : SqlValue(token.text(4))});
        identity = identityById(localId);
    } else if (verified) {
        // A verified token raises the flag, while an unverified one leaves it as it was, so an
        // address verified earlier stays verified.
        m_db.execute("UPDATE identities SET email_verified = 1 WHERE local_id = ?", {identity->localId});
    }
    addProvider(identity->localId, providerId, subject);
    // Reads the identity again because the update and the new provider came after the first read;
    // the old copy would put a stale verified flag into the ID token.
    return issueTokens(*identityById(identity->localId));
}

// Trades a refresh token for a new pair and uses it up: presenting the same token again gives
// INVALID_REFRESH_TOKEN. The identity is read afresh, which is how a verification made since the
// last token reaches the new ID token.
IdentityTokens IdentityStore::refresh(const QString& refreshToken) {
    if (refreshToken.isEmpty()) {
        throw IdentityFailure(QStringLiteral("MISSING_REFRESH_TOKEN"));
    }
    const auto rows = m_db.query("SELECT local_id FROM identity_refresh_tokens WHERE token_hash = ?", {tokenHash(refreshToken)});
    if (rows.empty()) {
        throw IdentityFailure(QStringLiteral("INVALID_REFRESH_TOKEN"));
    }
    m_db.execute("DELETE FROM identity_refresh_tokens WHERE token_hash = ?", {tokenHash(refreshToken)});
    return issueTokens(*identityById(rows.front().text(0)));
}

// Answers the identity as it is now. After a verification it can say verified while claimsOf, for
// the same token, still says unverified.
Identity IdentityStore::lookup(const QString& idToken) {
    const auto claims = claimsOf(idToken);
    if (!claims) {
        throw IdentityFailure(QStringLiteral("INVALID_ID_TOKEN"));
    }
    return *identityById(claims->localId);
}

// Mixes two sources: the verified flag comes from the token's row and is as old as the token, the
// e-mail from the identity's current row. The expiry is exclusive, so a token is refused from the
// very millisecond stored in expires_at.
std::optional<IdTokenClaims> IdentityStore::claimsOf(const QString& idToken) {
    const auto rows = m_db.query("SELECT t.local_id, i.email, t.email_verified FROM identity_id_tokens t "
                                 "JOIN identities i ON i.local_id = t.local_id WHERE t.token_hash = ? AND t.expires_at > ?",
                                 {tokenHash(idToken), nowMs()});
    if (rows.empty()) {
        return std::nullopt;
    }
    return IdTokenClaims{rows.front().text(0), rows.front().text(1), rows.front().integer(2) != 0};
}

// The address comes from the token's identity, not from the caller; an expired or unknown token
// fails in lookup before a mail is recorded.
QString IdentityStore::sendVerification(const QString& idToken) {
    const Identity identity = lookup(idToken);
    return recordMail(QStringLiteral("VERIFY_EMAIL"), identity.email);
}

QString IdentityStore::sendPasswordReset(const QString& email) {
    const QString normalised = normalisedEmail(email);
    requireValidEmail(normalised);
    if (!identityByEmail(normalised)) {
        throw IdentityFailure(QStringLiteral("EMAIL_NOT_FOUND"));
    }
    return recordMail(QStringLiteral("PASSWORD_RESET"), normalised);
}

// Oldest first, and including mails whose link has been followed.
QList<RecordedMail> IdentityStore::mails() const {
    QList<RecordedMail> mails;
    for (const auto& row : m_db.query("SELECT request_type, email, oob_code FROM identity_mails ORDER BY id")) {
        mails.append(RecordedMail{row.text(0), row.text(1), row.text(2)});
    }
    return mails;
}

// Any request type other than VERIFY_EMAIL is treated as a password reset, so a new kind of mail
// needs its own branch here.
bool IdentityStore::followLink(const QString& oobCode, const QString& newPassword) {
    const auto rows = m_db.query("SELECT request_type, email FROM identity_mails WHERE oob_code = ? AND used = 0", {oobCode});
    if (rows.empty()) {
        return false;
    }
    const QString email = rows.front().text(1);
    if (rows.front().text(0) == QStringLiteral("VERIFY_EMAIL")) {
        setEmailVerified(email, true);
    } else {
        if (newPassword.size() < kMinPasswordLength) {
            // Returns before the code is marked as used, so the same link can be followed again
            // with a longer password.
            return false;
        }
        const QByteArray salt = randomBytes(kSecretBytes);
        m_db.execute("UPDATE identities SET password_salt = ?, password_digest = ? WHERE email = ?",
                     {salt, passwordDigest(newPassword, salt), email});
    }
    m_db.execute("UPDATE identity_mails SET used = 1 WHERE oob_code = ?", {oobCode});
    return true;
}

// Answers whether an identity has the address. ID tokens already issued keep the flag they were
// issued with.
bool IdentityStore::setEmailVerified(const QString& email, bool verified) {
    return m_db.execute("UPDATE identities SET email_verified = ? WHERE email = ?", {qint64(verified ? 1 : 0), normalisedEmail(email)}) > 0;
}

// A raw nonce wins over a ready-made hash; with neither, NULL is stored and signInWithExternal
// skips the nonce check. The address is stored as given and normalised at sign-in.
QString IdentityStore::issueExternalIdToken(const ExternalIdentity& identity) {
    const QString token = randomText(QStringLiteral("ext_"));
    const QString hashed = identity.rawNonce.isEmpty()
        ? identity.hashedNonce
        : QString::fromLatin1(QCryptographicHash::hash(identity.rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex());
    const SqlValue nonceHash = hashed.isEmpty() ? SqlValue(nullptr) : SqlValue(hashed);
    m_db.execute("INSERT INTO identity_external_tokens(token_hash, provider_id, subject, email, email_verified, display_name, nonce_hash) "
                 "VALUES(?, ?, ?, ?, ?, ?, ?)",
                 {tokenHash(token), identity.providerId, identity.subject, identity.email, qint64(identity.emailVerified ? 1 : 0),
                  nullable(identity.displayName), nonceHash});
    return token;
}

std::optional<Identity> IdentityStore::identityByEmail(const QString& email) const {
    const auto rows = m_db.query("SELECT local_id FROM identities WHERE email = ?", {normalisedEmail(email)});
    return rows.empty() ? std::nullopt : identityById(rows.front().text(0));
}

void IdentityStore::linkBackendUser(const QString& localId, qint64 userId) {
    m_db.execute("UPDATE identities SET backend_user_id = ? WHERE local_id = ?", {userId, localId});
}

void IdentityStore::expireIdTokens() {
    // Zero lies before any present-day clock reading, so claimsOf finds none of these tokens.
    // Refresh tokens are untouched, which lets a test make a client refresh.
    m_db.execute("UPDATE identity_id_tokens SET expires_at = 0");
}

// The one place that builds an Identity from its rows. Callers that dereference the result at once
// must pass an id they have just read or inserted.
std::optional<Identity> IdentityStore::identityById(const QString& localId) const {
    const auto rows = m_db.query("SELECT local_id, email, email_verified, display_name, backend_user_id FROM identities "
                                 "WHERE local_id = ?",
                                 {localId});
    if (rows.empty()) {
        return std::nullopt;
    }
    const auto& row = rows.front();
    Identity identity{row.text(0), row.text(1), row.integer(2) != 0, row.isNull(3) ? QString() : row.text(3), {},
                      row.isNull(4) ? std::nullopt : std::optional<qint64>(row.integer(4))};
    for (const auto& provider : m_db.query("SELECT provider_id FROM identity_providers WHERE local_id = ? ORDER BY position", {localId})) {
        identity.providerIds.append(provider.text(0));
    }
    return identity;
}

// Copies the verified flag of the identity passed in, so callers hand over a freshly read one.
// Earlier pairs stay valid, which allows several sessions side by side.
IdentityTokens IdentityStore::issueTokens(const Identity& identity) {
    const QString idToken = randomText(QStringLiteral("idt_"));
    const QString refreshToken = randomText(QStringLiteral("irt_"));
    // Sixty minutes become 3,600,000 ms, the unit of nowMs: issued at 1,000, a token expires at
    // 3,601,000.
    const qint64 lifetimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(kIdTokenLifetime).count();
    m_db.execute("INSERT INTO identity_id_tokens(token_hash, local_id, email_verified, expires_at) VALUES(?, ?, ?, ?)",
                 {tokenHash(idToken), identity.localId, qint64(identity.emailVerified ? 1 : 0), nowMs() + lifetimeMs});
    m_db.execute("INSERT INTO identity_refresh_tokens(token_hash, local_id) VALUES(?, ?)", {tokenHash(refreshToken), identity.localId});
    return IdentityTokens{idToken, refreshToken, identity};
}

// Returns the address, not the code; the code is read through mails().
QString IdentityStore::recordMail(const QString& requestType, const QString& email) {
    m_db.execute("INSERT INTO identity_mails(request_type, email, oob_code) VALUES(?, ?, ?)",
                 {requestType, email, randomText(QStringLiteral("oob_"), 18)});
    return email;
}

void IdentityStore::addProvider(const QString& localId, const QString& providerId, const QString& federatedId) {
    // A provider and federated id already present keep their row and owner, and the repeated
    // insert does nothing.
    m_db.execute("INSERT OR IGNORE INTO identity_providers(local_id, provider_id, federated_id) VALUES(?, ?, ?)",
                 {localId, providerId, federatedId});
}

// Goes through the injected clock, so moving that clock also moves token expiry.
qint64 IdentityStore::nowMs() const {
    return m_clock.now().toMSecsSinceEpoch();
}

} // namespace ravolin::testbackend
