#include "app/router/app_fixture.h"

#include "app/router/app_router.h"
#include "app/router/placeholder_page.h"
#include "core/async/microtask.h"
#include "core/async/time_providers.h"
#include "core/settings/settings_providers.h"
#include "app/start_up.h"
#include "core/async/run_task.h"
#include "core/theme/app_style.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace ravolin::test {

namespace {

// The app's fonts and style, installed once per test program as start-up does.
void installAppLook() {
    static const bool installed = [] {
        installAppFonts();
        installAppStyle();
        return true;
    }();
    (void)installed;
}

} // namespace

AppFixture::AppFixture(SessionKind session, QSize size, bool dark) {
    installAppLook();
    auto store = std::make_shared<KeyValueStore>(m_dir.filePath(QStringLiteral("prefs.json")));
    std::shared_ptr<FakeTime> time(&m_time, [](FakeTime*) {});
    m_scope = std::make_unique<ProviderScope>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        systemLocalesProvider.overrideWithValue({QStringLiteral("en-US")}),
        clockProvider.overrideWithValue(time),
        timerFactoryProvider.overrideWithValue(time),
        routerSessionProvider.overrideWith([](Ref& ref) { return ref.watch(testSessionProvider); }),
    });
    ProviderContainer& container = m_scope->container();
    container.read(testSessionProvider.notifier()).set(session);
    if (dark) {
        runTask(container.read(appSettingsProvider.notifier()).setThemeMode(ThemeMode::dark));
        settle();
    }
    m_root = new AppRoot(container, m_scope.get());
    m_scope->setChild(m_root);
    m_scope->resize(size);
    m_scope->show();
    QApplication::setActiveWindow(m_scope.get());
    settle();
}

AppFixture::~AppFixture() {
    m_scope.reset();
    settle();
}

AppRouter& AppFixture::router() {
    return m_root->router();
}

void AppFixture::setSession(SessionKind kind) {
    m_scope->container().read(testSessionProvider.notifier()).set(kind);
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
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
}

PlaceholderPage* AppFixture::shown(const QString& screenName) {
    for (PlaceholderPage* page : m_scope->findChildren<PlaceholderPage*>(screenName)) {
        if (page->isVisible()) {
            return page;
        }
    }
    return nullptr;
}

PlaceholderPage* AppFixture::existing(const QString& screenName) {
    return m_scope->findChild<PlaceholderPage*>(screenName);
}

void AppFixture::clickAt(QPoint position) {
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
    const QString folder = qEnvironmentVariable("RAVOLIN_TEST_OUTPUT", QStringLiteral("build/test/test-output")) +
                           QStringLiteral("/router");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

} // namespace ravolin::test
