/*
 * Checks how the provider container builds the API client, what start-up has to supply, and how
 * long the shared objects live. The first test runs real requests through a client made by the
 * container and then destroys the container under it. The next two leave out a required override
 * and expect a StateError that names it. The last follows a cancel token shared by key, from its
 * first listener to its last.
 */
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "core/state/provider_container.h"
#include "features/auth/data/token_store.h"
#include "support/fake_time.h"
#include "support/memory_secure_store.h"
#include "test_backend.h"

#include <gtest/gtest.h>

using namespace ravolin;

TEST(ApiProviders, TheClientTalksToTheGivenBackendWithTheContainersStoreAndClosesWithIt) {
    auto time = std::make_shared<test::FakeTime>();
    // The backend and the container get the same fake time, so both sides agree on the clock.
    testbackend::TestBackend backend({{}, time, time, {}});
    backend.start();
    auto secureStore = std::make_shared<test::MemorySecureStore>();
    // Declared outside the block so that this pointer keeps the client alive after the container
    // has gone.
    std::shared_ptr<ApiClient> client;
    {
        // The refresh token store is redirected to tokenStoreProvider, which works on the
        // overridden secure store. That is why the stored token can be read from secureStore
        // further down.
        ProviderContainer container{{secureStoreProvider.overrideWithValue(secureStore),
                                     refreshTokenStoreProvider.overrideWith(
                                         [](Ref& ref) -> std::shared_ptr<RefreshTokenStore> { return ref.read(tokenStoreProvider); }),
                                     apiBaseUrlProvider.overrideWithValue(backend.baseUrl()),
                                     timerFactoryProvider.overrideWithValue(time), clockProvider.overrideWithValue(time)}};
        client = container.read(apiClientProvider);
        // A second read gives the same instance, so everything that uses the container shares one
        // session.
        EXPECT_EQ(container.read(apiClientProvider), client);

        const auto user = backend.addUser({QStringLiteral("ada@example.test"), {}, {}});
        const auto tokens = backend.issueSession(user.id);
        runTask(client->storeSession(Session(tokens.accessToken, tokens.refreshToken, tokens.userId)));
        EXPECT_EQ(secureStore->values.value(kRefreshTokenKey), tokens.refreshToken);
        EXPECT_EQ(runTask(client->get(QStringLiteral("/v1/me"))).value(QStringLiteral("id")).toInteger(), user.id);
        EXPECT_FALSE(client->transport().isClosed());
    }
    // The container is gone: so is the client's transport, and a request ends as cancelled.
    EXPECT_TRUE(client->transport().isClosed());
    try {
        // The client object still exists, so the call is valid and has to fail cleanly on the
        // closed transport.
        runTask(client->get(QStringLiteral("/v1/me")));
        ADD_FAILURE() << "no failure";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.kind(), ApiErrorKind::cancelled);
    }
}

TEST(ApiProviders, TheBaseUrlAndTheTokenStoreMustBeSuppliedByStartUp) {
    // Each name serves as the trace label and as the start of the expected message.
    for (const char* missing : {"apiBaseUrlProvider", "refreshTokenStoreProvider"}) {
        SCOPED_TRACE(missing);
        auto time = std::make_shared<test::FakeTime>();
        std::vector<Override> overrides{timerFactoryProvider.overrideWithValue(time), clockProvider.overrideWithValue(time)};
        // When the base URL is the missing one, the token store is not supplied either, so the
        // expected message also relies on the client's provider asking for the base URL first.
        if (QByteArray(missing) != "apiBaseUrlProvider") {
            // Nothing needs to listen at this address, since building the client fails before any
            // request is made.
            overrides.push_back(apiBaseUrlProvider.overrideWithValue(QUrl(QStringLiteral("http://127.0.0.1:9"))));
        }
        ProviderContainer container{overrides};
        try {
            container.read(apiClientProvider);
            ADD_FAILURE() << "no failure";
        } catch (const StateError& error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(missing) + QStringLiteral(" must be overridden"));
        }
    }
}

TEST(ApiProviders, TheSecureStoreMustBeSuppliedByStartUp) {
    ProviderContainer container;
    try {
        // The token store is not overridden itself; reading it asks for the secure store, and the
        // error names that deeper provider.
        container.read(tokenStoreProvider);
        FAIL() << "no failure";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("secureStoreProvider must be overridden"));
    }
}

TEST(ApiProviders, AScreenTokenIsSharedByItsScreensAndCancelledWhenTheLastGoes) {
    ProviderContainer container;
    // The two subscriptions stand for two screens with the same key. They keep the provider alive,
    // which a plain read is not relied on to do.
    auto first = container.listen(screenCancelTokenProvider(QStringLiteral("chat-7")), [](const auto&, const auto&) {});
    auto second = container.listen(screenCancelTokenProvider(QStringLiteral("chat-7")), [](const auto&, const auto&) {});
    // This copy shares its state with the provider's token, so it still shows the cancellation
    // after the provider has been disposed of.
    const CancelToken token = container.read(screenCancelTokenProvider(QStringLiteral("chat-7")));
    EXPECT_NE(token, container.read(screenCancelTokenProvider(QStringLiteral("compose"))));

    first.close();
    // Disposal is checked only after the microtasks have run, so the result does not depend on
    // whether close() acts at once or defers its work.
    drainMicrotasks();
    EXPECT_FALSE(token.isCancelled());
    second.close();
    drainMicrotasks();
    EXPECT_TRUE(token.isCancelled());
    // The reason is built from the key: "chat-7" gives "chat-7 closed".
    EXPECT_EQ(token.reason(), QStringLiteral("chat-7 closed"));

    // The next screen with that key gets a fresh token.
    auto again = container.listen(screenCancelTokenProvider(QStringLiteral("chat-7")), [](const auto&, const auto&) {});
    EXPECT_FALSE(container.read(screenCancelTokenProvider(QStringLiteral("chat-7"))).isCancelled());
}
