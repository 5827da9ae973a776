#pragma once

#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/net/http_transport.h"
#include "core/net/session.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/token_store.h"
#include "support/fake_time.h"
#include "support/memory_secure_store.h"
#include "test_backend.h"

namespace ravolin::test {

// A session controller whose state the test sets.
class ScriptedSession final : public SessionController {
public:
    SessionState build() override { return SessionLoading{}; }
};

// An API client signed in as userId on the backend, over real HTTP on the given time.
inline std::shared_ptr<ApiClient> signedInApiClient(testbackend::TestBackend& backend, const std::shared_ptr<FakeTime>& time,
                                                     qint64 userId) {
    const testbackend::IssuedTokens tokens = backend.issueSession(userId);
    auto client = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time),
                                              std::make_shared<TokenStore>(std::make_shared<MemorySecureStore>()), time);
    runTask(client->storeSession(Session(tokens.accessToken, tokens.refreshToken, userId)));
    return client;
}

} // namespace ravolin::test
