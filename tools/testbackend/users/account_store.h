#pragma once

#include "core/async/clock.h"
#include "server/backend_database.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace ravolin::testbackend {

enum class UserStatus { active, banned, deleted };

std::optional<UserStatus> userStatusFromText(const QString& text);

struct NewUser {
    QString email;
    // Empty: a random one is made (and answered), never a built-in one.
    QString password;
    QString displayName;
};

struct SeededUser {
    qint64 id = 0;
    QString email;
    QString password;
};

struct IssuedTokens {
    QString accessToken;
    QString refreshToken;
    qint64 userId = 0;

    QJsonObject toJson() const;
};

// The caller behind a valid access token.
struct Caller {
    qint64 userId = 0;
    UserStatus status = UserStatus::active;
};

// Why a refresh was refused: the status and code the endpoint answers with.
struct Refusal {
    int status;
    QString code;
};

// What an account's answer takes from the areas that hold those records. A source left
// empty counts 0, or knows no photo.
struct AccountSources {
    // The stored media with fresh signed links ({id, url, expiresAt, ...}); an empty
    // object when there is none.
    std::function<QJsonObject(const QString& mediaId)> renderMedia;
    // Whether the user may show the media as their photo: theirs, and uploaded in full.
    std::function<bool(const QString& mediaId, qint64 userId)> ownsMedia;
    std::function<qint64(qint64 userId)> friendCount;
    std::function<qint64(qint64 userId)> postCount;
    std::function<qint64(qint64 userId)> savedCount;
};

// Users and their sessions in the backend's database. Tokens are kept only as hashes,
// and passwords as salted PBKDF2 digests.
class AccountStore {
public:
    struct Settings {
        // How long an access token is accepted.
        std::chrono::seconds accessTokenLifetime{15 * 60};
        // How long a rotated refresh token is still taken, so that a refresh whose
        // answer was lost can be repeated.
        std::chrono::seconds refreshGrace{60};
    };

    AccountStore(BackendDatabase& database, Clock& clock, Settings settings);

    void setSources(AccountSources sources) { m_sources = std::move(sources); }

    SeededUser createUser(const NewUser& user);
    // A new session for the user: a fresh token pair.
    IssuedTokens issueSession(qint64 userId);
    // Answers false when there is no such user.
    bool setStatus(qint64 userId, UserStatus status);
    // None when there is no such user.
    std::optional<UserStatus> statusOf(qint64 userId);
    std::optional<qint64> userIdByEmail(const QString& email);
    // Every access token issued so far stops being accepted.
    void expireAccessTokens();

    // A new pair for a valid refresh token, or why not. Each refresh token is used once:
    // a repeat within the grace period (its first answer lost) gets a new pair and
    // retires the one handed out before, with everything refreshed from it; a used token
    // that comes back later, or a retired one, ends the whole session.
    std::variant<IssuedTokens, Refusal> refresh(const QString& refreshToken);
    // Ends the session the refresh token belongs to (a rotated one included).
    void revokeSessionOf(const QString& refreshToken);
    std::optional<Caller> callerFor(const QString& accessToken);

    // The account in its API form: {"id", "email", "contactPhone", "displayName", "bio",
    // "avatar", "showPresence", "stats", "createdAt"}; "avatar" is a signed link to the
    // photo, and "stats" counts the friends, posts and saved posts.
    QJsonObject account(qint64 userId);
    // Applies the keys of a profile change that are present; a wrongly typed value is
    // answered 400, and so is a photo that is not the user's own finished upload
    // ("INVALID_MEDIA"). "avatarMediaId": null removes the photo.
    void updateProfile(qint64 userId, const QJsonObject& change);
    // The user deletes the account: it is marked deleted and its sessions end.
    void deleteAccount(qint64 userId);

private:
    QJsonValue avatarLink(const BackendDatabase::Row& row, int column) const;
    QJsonObject stats(qint64 userId) const;
    QString newToken(const QString& prefix) const;
    // A fresh access and refresh token of the session, the one tied to the other.
    IssuedTokens issuePair(qint64 sessionId, qint64 userId);
    // Retires the refresh token with this hash and every token refreshed from it.
    void retireChain(QByteArray refreshHash);
    qint64 nowMs() const;

    BackendDatabase& m_db;
    Clock& m_clock;
    Settings m_settings;
    AccountSources m_sources;
};

} // namespace ravolin::testbackend
