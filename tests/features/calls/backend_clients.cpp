/*
 * Signs a user in without a login request: the user is seeded, the backend issues a session
 * directly, and its tokens are stored in a client that keeps them in memory.
 */
#include "backend_clients.h"

#include "core/async/run_task.h"
#include "core/net/http_transport.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"
#include "support/memory_secure_store.h"

namespace ravolin::test {

BackendClient BackendClient::signIn(testbackend::TestBackend& backend, const QString& email) {
    BackendClient client;
    client.user = backend.addUser({email, {}, email.section(u'@', 0, 0)});
    auto timers = std::make_shared<QtTimerFactory>();
    auto clock = std::make_shared<SystemClock>();
    client.api = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, timers, clock),
                                             std::make_shared<TokenStore>(std::make_shared<MemorySecureStore>()), timers);
    const testbackend::IssuedTokens tokens = backend.issueSession(client.user.id);
    runTask(client.api->storeSession(Session(tokens.accessToken, tokens.refreshToken, tokens.userId)));
    return client;
}

BackendClient::~BackendClient() {
    // Moving from a client leaves its api null, so just the object that still holds it closes it.
    if (api) {
        api->close();
    }
}

} // namespace ravolin::test
