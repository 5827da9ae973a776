#pragma once

#include "app/app_root.h"
#include "core/async/completer.h"
#include "core/state/provider_scope.h"
#include "features/auth/data/session_state.h"
#include "platform/secure_store.h"
#include "support/fake_time.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace ravolin {
class AppRouter;
class SessionController;
} // namespace ravolin

namespace ravolin::test {

// An empty keychain whose reads the test can hold, so that the session restore (which
// reads the stored refresh token first) waits until the test lets it go on.
class HeldSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void holdReads() { m_gate.emplace(); }
    void releaseReads();

    int reads = 0;

private:
    std::optional<Completer<void>> m_gate;
};

// The signed-in state of user 7.
SessionState signedIn();

// The whole app view with the desktop start's services, in a window of the given size,
// on fake time. The session controller is the real one: the app view's restore runs
// (with nothing stored it ends signed out), then the test drives the session state.
// The window is shown and active, so the desktop's back actions reach it.
class AppFixture {
public:
    struct Options {
        // The state the test puts in once the restore has ended; none keeps its outcome.
        std::optional<SessionState> session = signedIn();
        QSize size{900, 700};
        bool dark = false;
        // The restore waits on the keychain until the test releases it.
        bool holdRestore = false;
        // Extra overrides, after the start's own.
        std::vector<Override> overrides;
    };

    AppFixture() : AppFixture(Options{}) {}
    explicit AppFixture(Options options);
    ~AppFixture();

    QWidget& window() { return *m_scope; }
    AppRoot& root() { return *m_root; }
    AppRouter& router();
    SessionController& session();
    HeldSecureStore& keychain() { return *m_keychain; }
    FakeTime& time() { return *m_time; }
    // Keychain reads made before the app view's set-up had returned.
    int readsDuringSetUp() const { return m_readsDuringSetUp; }

    void setSession(SessionState state);
    void go(const QString& location);
    void push(const QString& location);
    // Runs what the last step queued: rebuilds, and the deletion of closed pages.
    void settle();

    // The screen of screenName that shows (any widget of that name); null when none shows.
    QWidget* shownScreen(const QString& screenName);
    // The same, shown or not; null when none exists.
    QWidget* existingScreen(const QString& screenName);

    // A click where a user would click: on whatever the window shows at position.
    void clickAt(QPoint position);
    void pressEscape();

private:
    QTemporaryDir m_dir;
    std::shared_ptr<FakeTime> m_time = std::make_shared<FakeTime>();
    std::shared_ptr<HeldSecureStore> m_keychain = std::make_shared<HeldSecureStore>();
    std::unique_ptr<ProviderScope> m_scope;
    AppRoot* m_root = nullptr;
    int m_readsDuringSetUp = 0;
};

// Where screenshots of this suite go.
QString screenshotPath(const QString& name);

} // namespace ravolin::test
