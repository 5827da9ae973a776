#pragma once

#include "server/router.h"
#include "users/account_store.h"

#include <functional>

namespace ravolin::testbackend {

// The users and sessions protocol: POST /v1/auth/refresh and /v1/auth/logout, and
// GET, PATCH and DELETE /v1/me. Other areas wrap their endpoints in requireUser.
class UsersArea {
public:
    using UserHandler = std::function<BackendResponse(const BackendRequest& request, const Caller& caller)>;

    explicit UsersArea(AccountStore& accounts);

    void addRoutes(Router& router);

    // An endpoint that needs a signed-in caller: a missing or unknown bearer token is
    // answered 401, a closed account 403 "ACCOUNT_BANNED" or "ACCOUNT_DELETED".
    Router::Handler requireUser(UserHandler handler);

private:
    BackendResponse refresh(const BackendRequest& request);
    BackendResponse logout(const BackendRequest& request);

    AccountStore& m_accounts;
};

} // namespace ravolin::testbackend
