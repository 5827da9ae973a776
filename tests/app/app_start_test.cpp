/*
 * Checks the desktop start as a whole and the root widget it produces. One test runs
 * startDesktopApp against a recording host and inspects the view handed over. The others build
 * AppRoot in a ProviderScope through AppRootFixture, over a settings file in a temporary
 * directory, and vary the stored settings, the system languages or the desktop's colour scheme
 * before reading the outcome back from the widgets.
 */
#include "app/app_root.h"
#include "app/provider_overrides.h"
#include "app/start_up.h"
#include "core/async/run_task.h"
#include "core/l10n/localizations_scope.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_scope.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_scope.h"
#include "features/chat/data/chat_database_factory.h"
#include "features/chat/ui/device_capabilities.h"
#include "platform/app_host.h"
#include "platform/plugin_registry.h"
#include "support/fake_desktop_portal.h"
#include "support/app_host_double.h"
#include "support/memory_secure_store.h"
#include "support/wait_until.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// The host's plug-ins: the app needs at least the keychain.
PluginRegistry hostPlugins() {
    PluginRegistry registry;
    // The interface is named because the registry files a plug-in under its template argument:
    // left to deduction, this one would be stored as MemorySecureStore and find<SecureStore>()
    // would return null.
    registry.add<SecureStore>(std::make_shared<test::MemorySecureStore>());
    return registry;
}

class RecordingHost final : public AppHost {
public:
    // The host owns the view it was given. This body runs before the members are destroyed, so the
    // widgets go while the plug-ins still exist.
    ~RecordingHost() override { delete root; }
    PluginRegistry& plugins() override { return registry; }
    void showRootView(QWidget* view) override { root = view; }

    PluginRegistry registry = hostPlugins();
    QWidget* root = nullptr;
};

struct AppRootFixture {
    QTemporaryDir dir;
    // Its path comes from dir, so dir must stay declared above it.
    std::shared_ptr<KeyValueStore> store = std::make_shared<KeyValueStore>(dir.filePath(QStringLiteral("prefs.json")));

    std::unique_ptr<ProviderScope> start(QStringList systemLocales, std::vector<Override> more = {}) {
        auto overrides = startupOverrides(store, hostPlugins());
        overrides.push_back(systemLocalesProvider.overrideWithValue(std::move(systemLocales)));
        overrides.insert(overrides.end(), more.begin(), more.end());
        auto scope = std::make_unique<ProviderScope>(overrides);
        scope->setChild(new AppRoot(scope->container(), scope.get()));
        return scope;
    }
};

// Asks from the root widget, so the answer is the language the widgets are given, not the one
// stored in the settings.
QString activeLanguage(ProviderScope& scope) {
    return appLocalizationsOf(scope.child()).localeName();
}

} // namespace

TEST(DesktopStart, ShowsTheRootWithTheOpenedStoreAndTheDesktopServices) {
    // A profile of its own: the start holds it while it runs.
    QTemporaryDir home;
    test::ScopedEnvironment environment;
    environment.set("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    // Declared after the directory and the environment, so the root view is deleted while both are
    // still in place.
    RecordingHost host;
    runTask(startDesktopApp(host));
    ASSERT_NE(host.root, nullptr);

    ProviderContainer& container = ProviderScope::containerOf(host.root);
    const auto opened = runTask(KeyValueStore::open(KeyValueStore::defaultPath()));
    // The same object, not merely equal contents: opening the default path again must yield the
    // store the app already holds.
    EXPECT_EQ(container.read(sharedPreferencesProvider).get(), opened.get());
    EXPECT_EQ(container.read(deviceCapabilitiesProvider), (DeviceCapabilities{false, false, false, false}));
    // The keychain answers at once: the window's first page is the signed-out user's, with
    // no splash shown before it.
    EXPECT_NE(host.root->findChild<QWidget*>(QStringLiteral("SignInScreen")), nullptr);
    EXPECT_EQ(host.root->findChild<QWidget*>(QStringLiteral("splash")), nullptr);
    EXPECT_TRUE(runTask(container.read(chatFilesDirectoryProvider)()).startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    const QString databases = runTask(container.read(chatDatabaseFactoryProvider).databasesFolder());
    EXPECT_EQ(databases, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/databases"));
}

TEST(AppRoot, TheLanguageFollowsTheStoredChoiceElseTheSystemsFirstLanguage) {
    struct Case {
        const char* stored;
        QStringList system;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, {QStringLiteral("mn-MN"), QStringLiteral("en-US")}, "mn"},
        {nullptr, {QStringLiteral("de-DE"), QStringLiteral("mn-MN")}, "en"},
        {nullptr, {}, "en"},
        {"mn", {QStringLiteral("en-US")}, "mn"},
        {"en", {QStringLiteral("mn-MN")}, "en"},
    };
    // A fresh fixture per case keeps one case's stored choice out of the next. With nothing stored
    // only the first system language counts: de-DE before mn-MN gives "en" although mn comes
    // second, and an empty list gives "en" too.
    for (const Case& c : cases) {
        AppRootFixture f;
        if (c.stored) {
            runTask(f.store->setString(QStringLiteral("settings.language"), QString::fromUtf8(c.stored)));
        }
        auto scope = f.start(c.system);
        EXPECT_EQ(activeLanguage(*scope), QString::fromUtf8(c.expected)) << (c.stored ? c.stored : "none");
    }
}

TEST(AppRoot, FollowsChangesOfTheSettings) {
    AppRootFixture f;
    auto scope = f.start({QStringLiteral("en-US")});
    auto& settings = scope->container().read(appSettingsProvider.notifier());

    runTask(settings.setLanguage(QStringLiteral("mn")));
    runTask(settings.setThemeMode(ThemeMode::dark));
    drainMicrotasks();
    EXPECT_EQ(activeLanguage(*scope), QStringLiteral("mn"));
    const ThemeScope* theme = ThemeScope::find(scope->child());
    ASSERT_NE(theme, nullptr);
    // The target is checked because the theme on show is still moving towards it, as the next
    // check confirms.
    EXPECT_TRUE(theme->targetTheme().isDark());
    EXPECT_TRUE(theme->isAnimating());
    EXPECT_EQ(scope->child()->windowTitle(), QStringLiteral("Ravolin"));
}

TEST(AppRoot, TheSystemThemeFollowsTheDesktopsSettingWhileTheAppRuns) {
    test::FakeDesktopPortal portal;
    if (!portal.isServing()) {
        GTEST_SKIP() << "no D-Bus session bus here: run under dbus-run-session";
    }
    // Set before the start, so the first answer the app gets already asks for dark.
    portal.colorScheme = 1;
    AppRootFixture f;
    auto scope = f.start({QStringLiteral("en-US")}, {colorSchemePortalServiceProvider.overrideWithValue(portal.service())});
    const ThemeScope* theme = ThemeScope::find(scope->child());
    ASSERT_NE(theme, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return theme->targetTheme().isDark(); }));

    portal.setColorScheme(2);
    EXPECT_TRUE(test::waitUntil([&] { return !theme->targetTheme().isDark(); }));

    // A theme the user chose stays whatever the desktop says.
    runTask(scope->container().read(appSettingsProvider.notifier()).setThemeMode(ThemeMode::light));
    portal.setColorScheme(1);
    // Waits until the change has really reached the app. Without this the last check could pass
    // merely because the dark setting had not arrived yet.
    EXPECT_TRUE(test::waitUntil([&] { return scope->container().read(platformBrightnessProvider) == Brightness::dark; }));
    drainMicrotasks();
    EXPECT_FALSE(theme->targetTheme().isDark());
}
