/*
 * Builds a container from the desktop's start-up overrides, writes through two of its providers
 * and looks in the key-value store itself to see where the values landed.
 */
#include "app/provider_overrides.h"
#include "core/async/run_task.h"
#include "core/settings/key_value_store.h"
#include "core/state/provider_container.h"
#include "features/auth/data/cached_account_store.h"
#include "features/auth/data/cleanup_pending_flag.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/data/token_store.h"
#include "platform/plugin_registry.h"
#include "support/memory_secure_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

// The keys are written out here, so renaming one, which would orphan what an earlier run of the
// app stored, fails this test.
TEST(AuthStartUp, TheDesktopKeepsTheAccountAndTheFlagInTheKeyValueStoreAndHasAnAuthService) {
    QTemporaryDir dir;
    auto store = std::make_shared<KeyValueStore>(dir.filePath(QStringLiteral("preferences.json")));
    PluginRegistry plugins;
    plugins.add<SecureStore>(std::make_shared<test::MemorySecureStore>());
    // The overrides get the same store object that the checks read, so a write needs no reload of
    // the file to show.
    ProviderContainer container(startupOverrides(store, plugins));

    UserAccount account;
    account.id = 3;
    runTask(container.read(cachedAccountStoreProvider)->write(account));
    EXPECT_TRUE(store->contains(QStringLiteral("auth.me")));
    runTask(container.read(cleanupPendingFlagProvider)->set(true));
    EXPECT_EQ(store->getBool(QStringLiteral("auth.cleanupPending")), true);
    EXPECT_NE(container.read(authServiceProvider), nullptr);
}

} // namespace
} // namespace ravolin
