#pragma once

#include "server/router.h"

namespace ravolin::testbackend {

class AccountStore;
class IdentityStore;

// The identity emulator, in the shape of the identity service's REST interface, and
// the backend's exchange of its ID tokens for the backend's own token pair:
//   POST /identity/v1/accounts:signUp | signInWithPassword | signInWithIdp | lookup | sendOobCode
//   POST /securetoken/v1/token        (form: grant_type=refresh_token, refresh_token)
//   POST /v1/auth/firebase            {idToken} -> {accessToken, refreshToken, userId}
// Every identity call needs the "key" query parameter. Refusals carry the service's
// error body, {"error": {"code": status, "message": "CODE[ : explanation]"}}.
//
// Control for scripts (tests in the same process use IdentityStore directly):
//   POST /_control/identity/identities         {email, password, emailVerified?, displayName?} -> {localId, email}
//   POST /_control/identity/verify             {email}
//   POST /_control/identity/external-tokens    {providerId, subject, email, emailVerified?, displayName?, rawNonce?} -> {idToken}
//   GET  /_control/identity/mails              -> {mails: [{requestType, email, oobCode}]}
//   POST /_control/identity/mails/:code/follow {newPassword?}
class IdentityArea {
public:
    IdentityArea(IdentityStore& identities, AccountStore& accounts);

    void addRoutes(Router& router);

    // The backend user behind an identity: its linked user, the user with its e-mail,
    // or a new one, linked from now on.
    qint64 backendUserFor(const QString& localId);

private:
    BackendResponse signUp(const BackendRequest& request);
    BackendResponse signInWithPassword(const BackendRequest& request);
    BackendResponse signInWithIdp(const BackendRequest& request);
    BackendResponse lookup(const BackendRequest& request);
    BackendResponse sendOobCode(const BackendRequest& request);
    BackendResponse refreshToken(const BackendRequest& request);
    BackendResponse exchange(const BackendRequest& request);
    void addControlRoutes(Router& router);

    IdentityStore& m_identities;
    AccountStore& m_accounts;
};

} // namespace ravolin::testbackend
