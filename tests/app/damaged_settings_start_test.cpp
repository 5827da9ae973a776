/*
 * Starts the desktop app over a settings file cut off in the middle of its JSON, then checks the
 * running app's container and the disk: the damaged file is set aside and the pending clean-up
 * flag is set in both.
 */
#include "app/start_up.h"
#include "core/async/run_task.h"
#include "core/settings/key_value_store.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_scope.h"
#include "features/auth/data/cleanup_pending_flag.h"
#include "support/app_host_double.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;

using test::RecordingHost;

TEST(DamagedSettingsStart, TheAppStartsWithFreshSettingsAndTheWipePending) {
    QTemporaryDir home;
    test::ScopedEnvironment environment;
    environment.set("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    const QString path = KeyValueStore::defaultPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Not valid JSON: the quote before settings.theme ends the auth.me value with no comma after
    // it, and the object never closes.
    file.write("{\"auth.me\": \"{\\\"id\\\": 7, \"settings.theme\": ");
    // Closed here so the bytes are in the file before the start reads it.
    file.close();

    RecordingHost host;
    runTask(startDesktopApp(host));
    ASSERT_NE(host.root, nullptr);
    ProviderContainer& container = ProviderScope::containerOf(host.root);
    EXPECT_TRUE(container.read(sharedPreferencesProvider)->damagedFileSetAside());
    EXPECT_TRUE(container.read(cleanupPendingFlagProvider)->get());
    // On disk too: a start cut short here still wipes next time.
    EXPECT_EQ(KeyValueStore(path).getBool(QStringLiteral("auth.cleanupPending")), true);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".damaged.aside")));
}
