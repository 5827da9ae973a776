/*
 * Serves the session endpoints, which take a refresh token in the JSON body, and the caller's own
 * account at /v1/me, which needs an access token in the Authorization header. The /v1/me routes
 * are wrapped by requireUser, which resolves the token and lets through only callers who are
 * neither banned nor deleted. AccountStore holds the rules for tokens and profiles; the code here
 * turns its results into HTTP answers.
 */
#include "users/users_area.h"

namespace ravolin::testbackend {

namespace {

// What an "Authorization" header starts with before the access token.
const QByteArray kBearerPrefix = QByteArrayLiteral("Bearer ");

QString requiredRefreshToken(const BackendRequest& request) {
    // A missing key reads as undefined and fails the string test, as null or a number does, so the
    // store is not asked.
    const QJsonValue token = request.jsonBody().value(QStringLiteral("refreshToken"));
    if (!token.isString() || token.toString().isEmpty()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("refreshToken is required"));
    }
    return token.toString();
}

} // namespace

UsersArea::UsersArea(AccountStore& accounts) : m_accounts(accounts) {}

void UsersArea::addRoutes(Router& router) {
    // Refresh and logout go without requireUser, so they still work once the access token has
    // expired.
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"), [this](const auto& request) { return refresh(request); });
    router.add(QStringLiteral("POST"), QStringLiteral("/v1/auth/logout"), [this](const auto& request) { return logout(request); });
    router.add(QStringLiteral("GET"), QStringLiteral("/v1/me"), requireUser([this](const BackendRequest&, const Caller& caller) {
                   return BackendResponse::json(m_accounts.account(caller.userId));
               }));
    router.add(QStringLiteral("PATCH"), QStringLiteral("/v1/me"),
               requireUser([this](const BackendRequest& request, const Caller& caller) {
                   m_accounts.updateProfile(caller.userId, request.jsonBody());
                   // Read back from the store, so the answer shows the texts as saved, trimmed.
                   return BackendResponse::json(m_accounts.account(caller.userId));
               }));
    router.add(QStringLiteral("DELETE"), QStringLiteral("/v1/me"),
               requireUser([this](const BackendRequest&, const Caller& caller) {
                   m_accounts.deleteAccount(caller.userId);
                   return BackendResponse::noContent();
               }));
}

Router::Handler UsersArea::requireUser(UserHandler handler) {
    // The returned lambda outlives this call, so it owns the handler. It also holds this, so the
    // area must live as long as its routes are used.
    return [this, handler = std::move(handler)](const BackendRequest& request) {
        const QByteArray authorization = request.header("authorization").value_or(QByteArray());
        // The match is case-sensitive, and a missing header counts as empty; both end in 401.
        if (!authorization.startsWith(kBearerPrefix)) {
            return BackendResponse::error(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("A bearer token is required"));
        }
        const auto caller = m_accounts.callerFor(QString::fromLatin1(authorization.mid(kBearerPrefix.size())));
        if (!caller) {
            return BackendResponse::error(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("The access token is not valid"));
        }
        if (caller->status == UserStatus::banned) {
            return BackendResponse::error(403, QStringLiteral("ACCOUNT_BANNED"), QStringLiteral("The account is banned"));
        }
        // Reached when only the status was set. deleteAccount also revokes the sessions, so its
        // users already get the 401 above.
        if (caller->status == UserStatus::deleted) {
            return BackendResponse::error(403, QStringLiteral("ACCOUNT_DELETED"), QStringLiteral("The account is deleted"));
        }
        return handler(request, *caller);
    };
}

BackendResponse UsersArea::refresh(const BackendRequest& request) {
    const auto outcome = m_accounts.refresh(requiredRefreshToken(request));
    // Status and code pass through unchanged; they tell a dead token (401) from a ban (403), as
    // the message is the same.
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        return BackendResponse::error(refusal->status, refusal->code, QStringLiteral("The session cannot be refreshed"));
    }
    return BackendResponse::json(std::get<IssuedTokens>(outcome).toJson());
}

BackendResponse UsersArea::logout(const BackendRequest& request) {
    // An unknown token gets the same answer as a known one, since the store then changes nothing.
    m_accounts.revokeSessionOf(requiredRefreshToken(request));
    return BackendResponse::noContent();
}

} // namespace ravolin::testbackend
