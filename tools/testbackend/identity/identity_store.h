#pragma once

#include "core/async/clock.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace ravolin::testbackend {

class BackendDatabase;

// A refusal of the identity service: the message its error body carries, e.g.
// "EMAIL_EXISTS" or "WEAK_PASSWORD : Password should be at least 6 characters".
class IdentityFailure : public std::exception {
public:
    explicit IdentityFailure(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "identity failure"; }

private:
    QString m_message;
};

struct NewIdentity {
    QString email;
    QString password;
    bool emailVerified = false;
    QString displayName;
};

struct Identity {
    QString localId;
    QString email;
    bool emailVerified = false;
    QString displayName;
    // "password", "google.com", "apple.com", in the order they were added.
    QStringList providerIds;
    // The backend user the identity has been exchanged for, once it has.
    std::optional<qint64> backendUserId;
};

// A signed-in identity's token pair.
struct IdentityTokens {
    QString idToken;
    QString refreshToken;
    Identity identity;
};

// What an ID token says, fixed when it was issued: a token from before the e-mail was
// verified still says unverified, so a client must refresh it after verifying.
struct IdTokenClaims {
    QString localId;
    QString email;
    bool emailVerified = false;
};

// An ID token of Google or Apple, as a test makes it up for the browser flow.
struct ExternalIdentity {
    // "google.com" or "apple.com".
    QString providerId;
    // The provider's user id.
    QString subject;
    QString email;
    bool emailVerified = true;
    QString displayName;
    // Apple: the raw nonce the flow hashed into its request; the sign-in must present it.
    QString rawNonce;
    // Apple, in place of rawNonce: the nonce as the authorisation request carried it (the
    // hex SHA-256 of the raw nonce), which is all the authorisation server sees.
    QString hashedNonce = {};
};

// A mail the identity service would have sent: its kind ("VERIFY_EMAIL" or
// "PASSWORD_RESET"), the address and the code its link carries.
struct RecordedMail {
    QString requestType;
    QString email;
    QString oobCode;
};

// The identities of the identity emulator in the backend's database: e-mail and
// password accounts and accounts of external providers, their ID and refresh tokens
// (kept as hashes), and the mails it "sends". Refusals are IdentityFailures.
class IdentityStore {
public:
    IdentityStore(BackendDatabase& database, Clock& clock);

    // Seeding and the password sign-up.
    Identity createIdentity(const NewIdentity& identity);

    IdentityTokens signUp(const QString& email, const QString& password);
    IdentityTokens signInWithPassword(const QString& email, const QString& password);
    // Signs in with an external token made by issueExternalIdToken; an e-mail that
    // already has an identity gets the provider added to it.
    IdentityTokens signInWithExternal(const QString& providerId, const QString& externalToken, const QString& rawNonce);
    IdentityTokens refresh(const QString& refreshToken);

    // The identity of a valid ID token; INVALID_ID_TOKEN otherwise.
    Identity lookup(const QString& idToken);
    std::optional<IdTokenClaims> claimsOf(const QString& idToken);

    // Record a mail; answer the address it went to.
    QString sendVerification(const QString& idToken);
    QString sendPasswordReset(const QString& email);

    // For tests.
    QList<RecordedMail> mails() const;
    // Follows a mail's link: verifies the address, or sets newPassword for a reset.
    // Answers false for an unknown or used code.
    bool followLink(const QString& oobCode, const QString& newPassword = {});
    bool setEmailVerified(const QString& email, bool verified);
    QString issueExternalIdToken(const ExternalIdentity& identity);
    std::optional<Identity> identityByEmail(const QString& email) const;
    std::optional<Identity> identityById(const QString& localId) const;
    void linkBackendUser(const QString& localId, qint64 userId);
    // Every ID token issued so far stops being accepted.
    void expireIdTokens();

    // How long an ID token is accepted.
    static constexpr std::chrono::minutes kIdTokenLifetime{60};

private:
    IdentityTokens issueTokens(const Identity& identity);
    QString recordMail(const QString& requestType, const QString& email);
    void addProvider(const QString& localId, const QString& providerId, const QString& federatedId);
    qint64 nowMs() const;

    BackendDatabase& m_db;
    Clock& m_clock;
};

} // namespace ravolin::testbackend
