/*
 * Starts the whole app in a test window on a temporary settings file, an empty keychain and fake
 * time, and lets a test drive it. The constructor lines up the overrides, builds the scope and the
 * root, shows the window, waits for the session restore and only then puts in the test's session.
 * The navigation and input steps each end in settle(), so that a test sees the pages after the
 * queued work has run.
 */
#include "app/router/app_fixture.h"

#include "app/provider_overrides.h"
#include "app/router/app_router.h"
#include "app/start_up.h"
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/settings/settings_providers.h"
#include "core/theme/app_style.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/token_store.h"
#include "platform/plugin_registry.h"
#include "support/app_look.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace ravolin::test {

namespace {

} // namespace

QCoro::Task<std::optional<QString>> HeldSecureStore::read(QString) {
    ++reads;
    // The future is kept in the coroutine's own frame because releaseReads() empties m_gate while
    // reads still wait.
    if (m_gate) {
        const SharedFuture<void> gate = m_gate->future();
        co_await gate;
    }
    co_return std::nullopt;
}

QCoro::Task<> HeldSecureStore::write(QString, QString) {
    co_return;
}

QCoro::Task<> HeldSecureStore::remove(QString) {
    co_return;
}

void HeldSecureStore::releaseReads() {
    if (m_gate) {
        m_gate->complete();
        m_gate.reset();
    }
}

SessionState signedIn() {
    UserAccount account;
    account.id = 7;
    account.displayName = QStringLiteral("Saran");
    return SignedIn{account};
}

AppFixture::AppFixture(Options options) {
    installAppLook();
    QStandardPaths::setTestModeEnabled(true);
    // The hold must be in place before the root is made, or the restore's read could slip through.
    if (options.holdRestore) {
        m_keychain->holdReads();
    }
    auto store = std::make_shared<KeyValueStore>(m_dir.filePath(QStringLiteral("prefs.json")));
    std::vector<Override> overrides = startupOverrides(store, PluginRegistry{});
    overrides.push_back(secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(m_keychain)));
    overrides.push_back(systemLocalesProvider.overrideWithValue({QStringLiteral("en-US")}));
    overrides.push_back(clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(m_time)));
    overrides.push_back(timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(m_time)));
    for (Override& extra : options.overrides) {
        overrides.push_back(std::move(extra));
    }
    m_scope = std::make_unique<ProviderScope>(overrides);
    ProviderContainer& container = m_scope->container();
    if (options.dark) {
        runTask(container.read(appSettingsProvider.notifier()).setThemeMode(ThemeMode::dark));
    }
    m_root = new AppRoot(container, m_scope.get());
    // Taken before settle() runs the queued work, so a restore that is merely queued by the root
    // adds nothing here.
    m_readsDuringSetUp = m_keychain->reads;
    m_scope->setChild(m_root);
    m_scope->resize(options.size);
    m_scope->show();
    QApplication::setActiveWindow(m_scope.get());
    settle();
    // A held restore would stay in SessionLoading, so it is not waited for; otherwise the wait
    // keeps a late restore from overwriting the session set below.
    if (!options.holdRestore) {
        waitUntil([this] { return !std::holds_alternative<SessionLoading>(m_scope->container().read(sessionControllerProvider)); });
    }
    if (options.session) {
        setSession(*options.session);
    }
}

AppFixture::~AppFixture() {
    // A restore still waiting on the keychain gets to finish while its container exists; the
    // second settle() handles what closing the scope queued.
    m_keychain->releaseReads();
    settle();
    m_scope.reset();
    settle();
}

AppRouter& AppFixture::router() {
    return m_root->router();
}

SessionController& AppFixture::session() {
    return m_scope->container().read(sessionControllerProvider.notifier());
}

void AppFixture::setSession(SessionState state) {
    session().setState(std::move(state));
    settle();
}

void AppFixture::go(const QString& location) {
    router().go(location);
    settle();
}

void AppFixture::push(const QString& location) {
    router().push(location);
    settle();
}

void AppFixture::settle() {
    drainMicrotasks();
    // Named explicitly, because a plain sendPostedEvents() leaves deferred deletions pending when
    // no event loop is running. The last drain runs the microtasks that these events queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    drainMicrotasks();
}

QWidget* AppFixture::shownScreen(const QString& screenName) {
    // Several pages may share the name, for example in different tabs, so hidden ones are passed
    // over.
    for (QWidget* page : m_scope->findChildren<QWidget*>(screenName)) {
        if (page->isVisible()) {
            return page;
        }
    }
    return nullptr;
}

QWidget* AppFixture::existingScreen(const QString& screenName) {
    return m_scope->findChild<QWidget*>(screenName);
}

void AppFixture::clickAt(QPoint position) {
    // childAt() gives null where no child lies; the click then goes to the window itself.
    QWidget* target = m_scope->childAt(position);
    if (!target) {
        target = m_scope.get();
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(m_scope.get(), position));
    settle();
}

void AppFixture::pressEscape() {
    QTest::keyClick(m_scope.get(), Qt::Key_Escape);
    settle();
}

QString screenshotPath(const QString& name) {
    return screenshotFolder(QStringLiteral("router")) + QLatin1Char('/') + name;
}

} // namespace ravolin::test
