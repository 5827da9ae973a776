#pragma once

#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "core/state/provider_container.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/token_store.h"
#include "features/chat/data/chat_repository_provider.h"
#include "people/people_area.h"
#include "support/fake_time.h"
#include "support/memory_secure_store.h"
#include "test_backend.h"

#include <gtest/gtest.h>

namespace ravolin::test {

// A session that stays in the state it is made with, until a test sets another.
class FixedSession final : public SessionController {
public:
    explicit FixedSession(SessionState initial) : m_initial(std::move(initial)) {}
    SessionState build() override { return m_initial; }

private:
    SessionState m_initial;
};

// A signed-in user ("me") whose API client talks to the test backend over real HTTP on
// 127.0.0.1; two other users, one of them a friend. A provider container carries the
// client for the people providers, no chat store, and fake time (failed loads retry
// only when a test moves it).
class PeopleFixture : public ::testing::Test {
protected:
    PeopleFixture() {
        backend.start();
        me = backend.addUser(testbackend::NewUser{QStringLiteral("me@example.test"), {}, QStringLiteral("Me")});
        bo = backend.addUser(testbackend::NewUser{QStringLiteral("bo@example.test"), {}, QStringLiteral("Bo")});
        cy = backend.addUser(testbackend::NewUser{QStringLiteral("cy@example.test"), {}, QStringLiteral("Cy")});
        backend.people().befriend(me.id, bo.id);
        client = clientOf(me.id);
        container = std::make_unique<ProviderContainer>(overrides());
    }

    // An API client signed in as userId.
    std::shared_ptr<ApiClient> clientOf(qint64 userId) {
        const testbackend::IssuedTokens tokens = backend.issueSession(userId);
        auto made = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time),
                                                std::make_shared<TokenStore>(std::make_shared<MemorySecureStore>()), time);
        runTask(made->storeSession(Session(tokens.accessToken, tokens.refreshToken, userId)));
        return made;
    }

    // The session signed in as me.
    Override signedInAsMe() const {
        SignedIn state;
        state.account.id = me.id;
        state.account.displayName = QStringLiteral("Me");
        return sessionControllerProvider.overrideWith([state] { return std::make_unique<FixedSession>(state); });
    }

    // The container's providers; extra ones win.
    std::vector<Override> overrides(std::vector<Override> extra = {}) {
        std::vector<Override> all{
            // Signed in as me unless a test says otherwise: the post sync that friend
            // actions and blocks reach follows the session.
            signedInAsMe(),
            apiClientProvider.overrideWithValue(client),
            chatRepositoryProvider.overrideWithValue(std::shared_ptr<ChatRepository>()),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
            timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
        };
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    testbackend::SeededUser me;
    testbackend::SeededUser bo;
    testbackend::SeededUser cy;
    std::shared_ptr<ApiClient> client;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace ravolin::test
