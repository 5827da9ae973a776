#pragma once

#include "core/async/completer.h"
#include "core/settings/key_value_store.h"
#include "core/state/provider_container.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/data/session_controller.h"
#include "support/fake_time.h"
#include "support/memory_secure_store.h"
#include "test_backend.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravolin::test {

// Everything the session needs, real where it can be: the test backend with its
// identity emulator over HTTP on 127.0.0.1, the key-value store in a file, the auth
// service and session controller in a provider container, all on fake time. The
// services that the sign-out wipe reaches record their step; the browser flows answer
// what the test puts in googleAnswer and appleAnswer.
class AuthStack {
public:
    // The identity project's key that the app sends to the emulator.
    static inline const QString kApiKey = QStringLiteral("test-identity-key-0123456789abcdefghijklm");

    // Builds the overrides of real browser flows for a stack, which then replace the
    // canned answers of googleAnswer and appleAnswer.
    using BrowserFlows = std::function<std::vector<Override>(AuthStack& stack)>;

    explicit AuthStack(BrowserFlows browserFlows = {});
    ~AuthStack();

    // A new run of the app on the same disk and keychain: a new container.
    void restart();

    ProviderContainer& container() { return *m_container; }
    SessionController& controller() { return m_container->read(sessionControllerProvider.notifier()); }
    const SessionState& state() { return m_container->read(sessionControllerProvider); }
    AuthService& authService() { return *m_container->read(authServiceProvider); }
    // Waits for every wipe started so far.
    void awaitWipes();
    bool cleanupPending() const;

    // A verified identity with a password, and its backend user.
    testbackend::SeededUser addUser(const QString& email, const QString& displayName = {});

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    QTemporaryDir dir;
    std::shared_ptr<KeyValueStore> store;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();

    // The session states since the container was made, the first one included.
    QList<SessionState> states;
    // The wipe steps that ran, by name, and the changes of the cleanup flag.
    std::shared_ptr<QStringList> steps = std::make_shared<QStringList>();
    bool mediaCacheFails = false;
    // While set, the last wipe step waits for it.
    std::optional<Completer<void>> videoToolsGate;
    // How many times the wipe has started the video tools step (it may then wait at the gate).
    std::shared_ptr<int> videoToolsStarts = std::make_shared<int>(0);

    std::optional<QString> googleAnswer;
    std::optional<AppleSignInAnswer> appleAnswer;

    QString postVideosPath() const { return dir.filePath(QStringLiteral("post_videos")); }
    QString pickedPath() const { return dir.filePath(QStringLiteral("picked")); }

private:
    std::vector<Override> overrides();

    BrowserFlows m_browserFlows;
    std::unique_ptr<ProviderContainer> m_container;
    // The wipes that the containers before a restart started, which may still run.
    std::vector<SharedFuture<void>> m_wipesOfEarlierContainers;
    Subscription m_recording;
};

} // namespace ravolin::test

namespace ravolin {
// "SignedIn(7)" and so on, for test output.
void PrintTo(const SessionLoading& state, std::ostream* out);
void PrintTo(const SignedOut& state, std::ostream* out);
void PrintTo(const NeedsProfileName& state, std::ostream* out);
void PrintTo(const NeedsEmailVerification& state, std::ostream* out);
void PrintTo(const SignedIn& state, std::ostream* out);
void PrintTo(const RestoreFailed& state, std::ostream* out);
} // namespace ravolin
