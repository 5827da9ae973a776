#pragma once

#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "features/auth/data/token_store.h"
#include "support/fake_time.h"
#include "support/memory_secure_store.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ravolin::test {

// A TCP port on 127.0.0.1 that never answers.
class SilentListener {
public:
    enum class Mode {
        // The listen queue is kept full: a new connection is never established.
        neverConnects,
        // Connections are established but nothing ever reads from them.
        neverReads,
    };

    explicit SilentListener(Mode mode);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    QUrl url() const;

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// A task started now whose end the test looks at later.
template <typename T>
class Launched {
public:
    explicit Launched(QCoro::Task<T> task) : m_state(std::make_shared<State>()) {
        [](QCoro::Task<T> running, std::shared_ptr<State> state) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(running);
                } else {
                    state->value = co_await std::move(running);
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            state->done = true;
        }(std::move(task), m_state);
    }

    bool done() const { return m_state->done; }
    bool failed() const { return m_state->done && m_state->error; }
    const std::exception_ptr& error() const { return m_state->error; }
    // The value of a task that succeeded.
    const auto& value() const {
        if (!m_state->done) {
            throw std::logic_error("the task has not ended");
        }
        if (m_state->error) {
            std::rethrow_exception(m_state->error);
        }
        return *m_state->value;
    }
    // The ApiError the task failed with; none when it did not fail with one.
    std::optional<ApiError> apiError() const {
        if (!m_state->error) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(m_state->error);
        } catch (const ApiError& error) {
            return error;
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    struct State {
        bool done = false;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::exception_ptr error;
    };
    std::shared_ptr<State> m_state;
};

template <typename T>
Launched<T> launch(QCoro::Task<T> task) {
    return Launched<T>(std::move(task));
}

// Fake time shared by the client and the backend, a real backend on 127.0.0.1, an
// in-memory secure store, and an API client pointed at the backend.
class NetTest : public ::testing::Test {
protected:
    NetTest();
    ~NetTest() override;

    // A user on the backend with a fresh session whose pair the client holds.
    void signIn(const QString& email = QStringLiteral("ada@example.test"));
    // An API client for another base URL, on the same fake time and stores.
    std::shared_ptr<ApiClient> clientFor(const QUrl& baseUrl) const;

    // Runs the event loop until done holds. While a request is on the wire, real network
    // events move things on; otherwise fake time moves, a millisecond at a time, so that
    // backend timestamps show the client's waits exactly. Fails after 10 minutes of fake time.
    void drive(const std::function<bool()>& done);
    template <typename T>
    void drive(const Launched<T>& launched) {
        drive([&] { return launched.done(); });
    }

    // How many requests the backend received on path.
    int receivedOn(const QString& path) const { return static_cast<int>(backend->received(path).size()); }
    // Whether the client has a request on path waiting for its answer.
    bool receivingOn(const QString& path) const;

    // Records every expiry of the client's session, with the reason it gave.
    void watchExpiry();
    std::optional<QString> storedRefreshToken() const;
    static bool isInvalidRefreshToken(const std::optional<ApiError>& error);
    static bool isCancelled(const std::optional<ApiError>& error) { return error && error->kind() == ApiErrorKind::cancelled; }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::unique_ptr<testbackend::TestBackend> backend;
    std::shared_ptr<MemorySecureStore> secureStore = std::make_shared<MemorySecureStore>();
    std::shared_ptr<TokenStore> tokenStore = std::make_shared<TokenStore>(secureStore);
    std::shared_ptr<ApiClient> client;
    testbackend::SeededUser user;
    testbackend::IssuedTokens tokens;
    QList<std::optional<AccountClosed>> expiries;
};

} // namespace ravolin::test
