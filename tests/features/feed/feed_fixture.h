#pragma once

#include "core/async/completer.h"
#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/state/provider_container.h"
#include "features/auth/data/session_controller.h"
#include "features/feed/post.h"
#include "support/fake_time.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QColor>
#include <QJsonObject>
#include <QSize>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace ravolin {

// Posts in failure messages by their text form.
void PrintTo(const Post& post, std::ostream* out);

} // namespace ravolin

namespace ravolin::test {

// A session controller whose state the test sets.
class ScriptedSession final : public SessionController {
public:
    explicit ScriptedSession(SessionState initial) : m_initial(std::move(initial)) {}
    SessionState build() override { return m_initial; }

private:
    SessionState m_initial;
};

SignedIn signedInAs(qint64 userId, const QString& name);

// Starts task at once, so that the test can act while it waits.
template <typename T>
SharedFuture<T> start(QCoro::Task<T> task) {
    return share(std::move(task));
}

// Runs the event loop until started ends; its result, or its failure rethrown.
template <typename T>
T finish(SharedFuture<T> started) {
    return runTask([](SharedFuture<T> future) -> QCoro::Task<T> {
        if constexpr (std::is_void_v<T>) {
            co_await future;
        } else {
            co_return co_await future;
        }
    }(std::move(started)));
}

// One user's app: an API client signed in at the test backend (real HTTP on 127.0.0.1)
// and a provider container with the feed's providers on it, all on the test's fake time.
struct FeedApp {
    qint64 userId = 0;
    std::shared_ptr<ApiClient> client;
    std::unique_ptr<ProviderContainer> container;

    // Keeps a list alive as a screen watching it would.
    template <typename P>
    Subscription watch(const P& provider) {
        return container->listen(provider, [](const auto&, const auto&) {});
    }
    void setSession(SessionState state);
};

// The backend with three users: me, my friend Bo, and Cy, a stranger to both. Pages hold
// three posts unless a test says otherwise.
class FeedFixture : public ::testing::Test {
protected:
    FeedFixture();
    ~FeedFixture() override;

    std::unique_ptr<FeedApp> signIn(const testbackend::SeededUser& user);
    // What a user's app is made of: an API client signed in at the backend, the fake time
    // and the session; client, when given, receives the API client.
    std::vector<Override> appOverrides(const testbackend::SeededUser& user, std::shared_ptr<ApiClient>* client = nullptr);
    qint64 addPost(qint64 authorId, const QString& text, const QString& visibility = QStringLiteral("FRIENDS"));
    // An uploaded and completed photo of the app's user in one colour: its media id.
    QString uploadPhoto(FeedApp& app, QColor colour = QColor(40, 120, 200), QSize size = QSize(64, 48));
    // The requests the backend received on path with this method.
    int requestsOn(const QString& path, const QString& method) const;
    // Runs the event loop until condition holds, failing the test when it does not.
    void waitFor(const std::function<bool()>& condition);
    // Runs the event loop and moves fake time on in small steps until started has
    // ended: the API client's retries after network failures wait on that time.
    template <typename T>
    T finishMovingTime(SharedFuture<T> started) {
        for (int step = 0; step < 600 && !started.isCompleted(); ++step) {
            waitUntil([&] { return started.isCompleted(); }, std::chrono::milliseconds(10));
            time->advance(std::chrono::milliseconds(100));
        }
        return finish(std::move(started));
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    testbackend::SeededUser me;
    testbackend::SeededUser bo;
    testbackend::SeededUser cy;
    std::unique_ptr<FeedApp> app;
};

// A post object as the backend answers it, for answers a test writes itself.
QJsonObject postJson(qint64 id, qint64 authorId);
// The answer of a page with these posts.
QJsonObject pageJson(const QList<QJsonObject>& posts, const QJsonValue& next);

} // namespace ravolin::test
