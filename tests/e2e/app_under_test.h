#pragma once

#include "app/app_root.h"
#include "core/state/provider_scope.h"
#include "features/auth/data/session_controller.h"
#include "support/fake_time.h"
#include "support/memory_secure_store.h"
#include "test_backend.h"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <memory>

namespace ravolin {
class AppRouter;
}

namespace ravolin::test {

// The whole app as the desktop start builds it (its override list), talking over real
// HTTP to the test backend with its identity emulator, on fake time, in a shown window.
// Only the keychain (in memory), the clock and the endpoints are the test's.
class AppUnderTest {
public:
    // The identity project's key the app sends to the emulator.
    static inline const QString kApiKey = QStringLiteral("test-identity-key-0123456789abcdefghijklm");

    struct Options {
        QSize size{900, 760};
        bool dark = false;
        bool mongolian = false;
        // Extra overrides, after the start's own.
        std::vector<Override> overrides;
        // Runs once the backend listens, before the app starts (seeding, faults, keychain).
        std::function<void(AppUnderTest&)> beforeStart;
        // A backend several apps share (it listens already, on the same fake time as
        // sharedTime); none: the app has one of its own.
        testbackend::TestBackend* sharedBackend = nullptr;
        std::shared_ptr<FakeTime> sharedTime;
        // The chat databases, outbox and received files in a folder of this app's own, so
        // that several apps in one process keep apart.
        bool ownChatFolders = false;
    };

    AppUnderTest() : AppUnderTest(Options{}) {}
    explicit AppUnderTest(Options options);
    ~AppUnderTest();

    testbackend::TestBackend& backend() { return *m_backend; }
    FakeTime& time() { return *m_time; }
    MemorySecureStore& keychain() { return *m_keychain; }
    ProviderContainer& container() { return m_scope->container(); }
    SessionController& session() { return container().read(sessionControllerProvider.notifier()); }
    const SessionState& state() { return container().read(sessionControllerProvider); }
    AppRouter& router();
    QString location();
    QWidget& window() { return *m_scope; }

    // Runs what is queued: microtasks, rebuilds, deletions.
    void settle();
    // Runs the event loop (real requests to the backend) until condition holds.
    bool waitFor(const std::function<bool()>& condition);
    bool waitForLocation(const QString& location);

    // The visible widget named key (an objectName); null when none shows.
    template <typename T = QWidget>
    T* shown(const QString& key) {
        for (T* widget : m_scope->findChildren<T*>(key)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // Types into the visible field named key, after emptying it.
    void type(const QString& key, const QString& text);
    // Clicks the visible button named key; false when there is none or it is disabled.
    bool click(const QString& key);
    // Signs in through the sign-in page and waits for the home shell.
    bool signIn(const QString& email, const QString& password);
    // Saves the window under $RAVOLIN_TEST_OUTPUT/screens/name.png; answers the path.
    QString screenshot(const QString& name);

    void resize(QSize size);

private:
    std::shared_ptr<FakeTime> m_time;
    std::unique_ptr<testbackend::TestBackend> m_ownBackend;
    testbackend::TestBackend* m_backend = nullptr;
    std::shared_ptr<MemorySecureStore> m_keychain = std::make_shared<MemorySecureStore>();
    QTemporaryDir m_dir;
    std::unique_ptr<ProviderScope> m_scope;
    AppRoot* m_root = nullptr;
};


} // namespace ravolin::test
