/*
 * Runs the app inside the test process and drives it through its window. The constructor readies
 * the backend, collects the provider overrides, builds the scope from them and shows the root,
 * then waits for the session to leave its loading state. After that the helpers share one rhythm:
 * act on a visible widget, call settle() to run what was queued, and use waitFor() where an answer
 * has to come over the network.
 */
#include "e2e/app_under_test.h"

#include "app/provider_overrides.h"
#include "app/router/app_routes.h"
#include "app/start_up.h"
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/db/database_factory.h"
#include "core/net/api_client.h"
#include "core/net/http_transport.h"
#include "core/settings/settings_providers.h"
#include "core/theme/app_style.h"
#include "features/auth/data/identity_endpoints.h"
#include "features/auth/data/token_store.h"
#include "features/chat/data/chat_database_factory.h"
#include "platform/plugin_registry.h"
#include "platform/secure_store.h"
#include "support/wait_until.h"

#include <QApplication>
#include "support/app_look.h"

#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace ravolin::test {

namespace {

} // namespace

// A backend made here, the HTTP transport, the API client and the clock and timer overrides all
// get this one time object, so advancing it moves both ends together.
AppUnderTest::AppUnderTest(Options options) : m_time(options.sharedTime ? options.sharedTime : std::make_shared<FakeTime>()) {
    installAppLook();
    QStandardPaths::setTestModeEnabled(true);
    if (options.sharedBackend) {
        m_backend = options.sharedBackend;
    } else {
        m_ownBackend = std::make_unique<testbackend::TestBackend>(testbackend::TestBackend::Options{{}, m_time, m_time, {}});
        m_backend = m_ownBackend.get();
        m_backend->start();
    }
    // The scope does not exist yet. The hook can use backend(), time() and keychain(), but
    // container(), session(), state() and window() would go through a null m_scope.
    if (options.beforeStart) {
        options.beforeStart(*this);
    }
    auto store = std::make_shared<KeyValueStore>(m_dir.filePath(QStringLiteral("preferences.json")));
    std::vector<Override> overrides = startupOverrides(store, PluginRegistry{});
    const QUrl baseUrl = m_backend->baseUrl();
    const std::shared_ptr<FakeTime> time = m_time;
    overrides.push_back(secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(m_keychain)));
    overrides.push_back(systemLocalesProvider.overrideWithValue({options.mongolian ? QStringLiteral("mn-MN") : QStringLiteral("en-US")}));
    overrides.push_back(clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(m_time)));
    overrides.push_back(timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(m_time)));
    // The factory holds copies of the URL and the time pointer and so does not depend on this
    // object. The dispose callback keeps its own reference to the client, which therefore still
    // exists when close() is called.
    overrides.push_back(apiClientProvider.overrideWith([baseUrl, time](Ref& ref) {
        auto client = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(baseUrl, HttpTimeouts{}, time, time),
                                                  ref.read(tokenStoreProvider), time);
        ref.onDispose([client] { client->close(); });
        return client;
    }));
    overrides.push_back(identityEndpointsProvider.overrideWithValue(
        IdentityEndpoints{m_backend->identityBaseUrl(), m_backend->secureTokenBaseUrl(), kApiKey}));
    // These folders lie under m_dir, which is declared before m_scope and so is removed after the
    // scope has gone.
    if (options.ownChatFolders) {
        const std::function<QString()> own = [dir = m_dir.path()] { return dir; };
        overrides.push_back(chatDatabaseFactoryProvider.overrideWithValue(
            ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), creatingFolderGetter(own, QStringLiteral("databases"))}));
        overrides.push_back(outboxDirectoryProvider.overrideWithValue(creatingFolderGetter(own, QStringLiteral("chat_outbox"))));
        overrides.push_back(chatFilesDirectoryProvider.overrideWithValue(creatingFolderGetter(own, QStringLiteral("chat_files"))));
    }
    // Moving the entries out is fine because options was taken by value.
    for (Override& entry : options.overrides) {
        overrides.push_back(std::move(entry));
    }
    m_scope = std::make_unique<ProviderScope>(overrides);
    // Set before AppRoot is built, so the root finds the dark theme from its first build.
    if (options.dark) {
        runTask(container().read(appSettingsProvider.notifier()).setThemeMode(ThemeMode::dark));
    }
    m_root = new AppRoot(container(), m_scope.get());
    m_scope->setChild(m_root);
    m_scope->resize(options.size);
    m_scope->show();
    // Qt gives a widget keyboard focus only in the active window, and type() relies on setFocus().
    QApplication::setActiveWindow(m_scope.get());
    settle();
    waitFor([this] { return !std::holds_alternative<SessionLoading>(state()); });
}

// The scope goes first, while the backend, the time and the temporary folder are still there.
// settle() then runs the deletions and microtasks this leaves behind, and worker jobs finish
// before m_dir is removed.
AppUnderTest::~AppUnderTest() {
    m_scope.reset();
    settle();
    finishWorkerJobs();
}

AppRouter& AppUnderTest::router() {
    return *container().read(routerProvider);
}

QString AppUnderTest::location() {
    return router().location();
}

// Deferred deletions are asked for by type because a plain sendPostedEvents() holds back those
// posted at the current loop level. The second drain picks up microtasks that the event handlers
// queued. Sockets are not read here, so replies from the backend need waitFor().
void AppUnderTest::settle() {
    drainMicrotasks();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    drainMicrotasks();
}

// Settles before each check, so the condition sees rebuilt widgets, and once more at the end
// because the condition may itself have queued work, such as a click. The answer is the one from
// before that last settle.
bool AppUnderTest::waitFor(const std::function<bool()>& condition) {
    const bool held = waitUntil([&] {
        settle();
        return condition();
    });
    settle();
    return held;
}

bool AppUnderTest::waitForLocation(const QString& location) {
    return waitFor([&] { return this->location() == location; });
}

void AppUnderTest::type(const QString& key, const QString& text) {
    auto* field = shown<QLineEdit>(key);
    if (!field) {
        ADD_FAILURE() << "no field " << key.toStdString();
        return;
    }
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, text);
    settle();
}

// True means only that the click was sent, not that it had its effect. A missing or disabled
// button records no test failure, so a caller can retry this inside waitFor().
bool AppUnderTest::click(const QString& key) {
    auto* button = shown<QAbstractButton>(key);
    if (!button || !button->isEnabled()) {
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    return true;
}

bool AppUnderTest::signIn(const QString& email, const QString& password) {
    if (!waitForLocation(QStringLiteral("/sign-in"))) {
        return false;
    }
    type(QStringLiteral("email"), email);
    type(QStringLiteral("password"), password);
    return click(QStringLiteral("submit")) && waitForLocation(QStringLiteral("/home/chats"));
}

QString AppUnderTest::screenshot(const QString& name) {
    settle();
    const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    m_scope->grab().save(path);
    return path;
}

void AppUnderTest::resize(QSize size) {
    m_scope->resize(size);
    settle();
}

} // namespace ravolin::test
