#pragma once

#include "server/router.h"

#include <functional>

namespace ravolin::testbackend {

class AccountStore;
class FaultRules;
class RequestLog;

// The control interface under /_control/ for scripts (tests in the same process use
// TestBackend directly):
//   POST   /_control/users                {email, password?, displayName?} -> {id, email, password}
//   POST   /_control/users/:id/status     {status: "active" | "banned" | "deleted"}
//   POST   /_control/sessions             {userId} -> {accessToken, refreshToken, userId}
//   POST   /_control/access-tokens/expire
//   POST   /_control/faults               {path, method?, count?, status?, code?, message?,
//                                           retryAfter?, body?, delayMs?, drop?, cutShort?}
//   DELETE /_control/faults
//   GET    /_control/requests?path=       -> {requests: [{method, path, query, headers, body, receivedAt}]}
//   DELETE /_control/requests
//   POST   /_control/connections/drop
class ControlArea {
public:
    ControlArea(AccountStore& accounts, FaultRules& faults, RequestLog& log, std::function<void()> dropConnections);

    void addRoutes(Router& router);

private:
    BackendResponse addUser(const BackendRequest& request);
    BackendResponse setStatus(const BackendRequest& request);
    BackendResponse addSession(const BackendRequest& request);
    BackendResponse addFault(const BackendRequest& request);
    BackendResponse requests(const BackendRequest& request);

    AccountStore& m_accounts;
    FaultRules& m_faults;
    RequestLog& m_log;
    std::function<void()> m_dropConnections;
};

} // namespace ravolin::testbackend
