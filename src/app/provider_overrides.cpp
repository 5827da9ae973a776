#include "app/provider_overrides.h"

#include "app/router/app_routes.h"
#include "app/sign_out_wipe_steps.h"
#include "app/start_up.h"
#include "core/net/api_client.h"
#include "core/settings/settings_providers.h"
#include "core/ui/navigation.h"
#include "core/util/standard_folders.h"
#include "features/auth/browser/browser_sign_in_providers.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/data/cached_account_store.h"
#include "features/auth/data/cleanup_pending_flag.h"
#include "features/auth/data/token_store.h"
#include "features/calls/controller_group_call_actions.h"
#include "features/chat/data/chat_database_factory.h"
#include "features/chat/ui/chats_header_bell.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/chat/ui/room_menu_wiring.h"
#include "features/feed/post_videos_folder.h"
#include "features/media/media_cache_manager.h"
#include "features/notifications/activity_bell.h"
#include "features/notifications/push_permission.h"
#include "features/notifications/system_notifications_provider.h"
#include "platform/plugin_registry.h"
#include "platform/secure_store.h"

namespace ravolin {

std::vector<Override> startupOverrides(std::shared_ptr<KeyValueStore> store, const PluginRegistry& plugins) {
    std::vector<Override> wiring = wiringOverrides();
    std::vector<Override> desktop = desktopOverrides(plugins);
    std::vector<Override> overrides{
        sharedPreferencesProvider.overrideWithValue(store),
        cachedAccountStoreProvider.overrideWithValue(
            std::static_pointer_cast<CachedAccountStore>(std::make_shared<KeyValueCachedAccountStore>(store))),
        cleanupPendingFlagProvider.overrideWithValue(
            std::static_pointer_cast<CleanupPendingFlag>(std::make_shared<KeyValueCleanupPendingFlag>(store))),
    };
    for (std::vector<Override>* group : {&wiring, &desktop}) {
        for (Override& entry : *group) {
            overrides.push_back(std::move(entry));
        }
    }
    return overrides;
}

std::vector<Override> wiringOverrides() {
    return {
        navigationProvider.overrideWith([](Ref& ref) {
            const std::shared_ptr<AppRouter> router = ref.read(routerProvider);
            return Navigation{
                [router](const QString& location) { router->go(location); },
                [router](const QString& location) { router->push(location); },
                [router] { return router->pop(); },
                [router] { return router->canPop(); },
                [router] { return router->location(); },
                [router](const QString& location, std::any extra) { router->go(location, std::move(extra)); },
                [router](const QString& location, std::any extra) { return router->closed(router->push(location, std::move(extra))); }};
        }),
        refreshTokenStoreProvider.overrideWith(
            [](Ref& ref) -> std::shared_ptr<RefreshTokenStore> { return ref.read(tokenStoreProvider); }),
        apiBaseUrlProvider.overrideWith([](Ref&) {
            checkApiBaseUrl();
            return QUrl(apiBaseUrl());
        }),
        roomMenuActionsProvider.overrideWith([](Ref& ref) { return chatRoomMenuActions(ref.container()); }),
        signOutWipeStepsProvider.overrideWith(featureSignOutWipeSteps),
        pushPermissionAccessProvider.overrideWith([](Ref& ref) { return makePushPermissionAccess(ref.container()); }),
        chatsHeaderBellProvider.overrideWithValue(ChatsHeaderBellFactory([](QWidget* parent) { return new ActivityBell(parent); })),
        groupCallActionsProvider.overrideWith(createGroupCallActions),
    };
}

std::vector<Override> desktopOverrides(const PluginRegistry& plugins) {
    std::shared_ptr<SecureStore> secureStore = plugins.find<SecureStore>();
    std::vector<Override> overrides{
        secureStoreProvider.overrideWith([secureStore](Ref&) {
            if (!secureStore) {
                throw StateError(QStringLiteral("the host registered no secure store"));
            }
            return secureStore;
        }),
        deviceCapabilitiesProvider.overrideWithValue(DeviceCapabilities{false, false, false, false}),
        chatDatabaseFactoryProvider.overrideWith([](Ref&) { return createChatDatabaseFactory(); }),
        chatFilesDirectoryProvider.overrideWith(
            [](Ref&) { return creatingFolderGetter(cacheFolder, QStringLiteral("chat_files")); }),
        postVideosFolder.overrideWith([](Ref&) { return creatingFolderGetter(cacheFolder, QStringLiteral("post_videos")); }),
        mediaCacheManagerProvider.overrideWith([](Ref& ref) { return createMediaCacheManager(ref, cacheFolder); }),
        googleSignInAvailableProvider.overrideWithValue(true),
        googleSignInCancelProvider.overrideWith(desktopGoogleSignInCancel),
        appleSignInAvailableProvider.overrideWithValue(true),
        appleSignInCancelProvider.overrideWith(desktopAppleSignInCancel),
        browserSignInProvider.overrideWith(desktopBrowserSignIn),
        authServiceProvider.overrideWith([](Ref& ref) { return AuthService::create(ref); }),
    };
    // Without the host's service the app shows no desktop notifications and says so once
    // per signed-in user.
    if (std::shared_ptr<SystemNotifications> notifications = plugins.find<SystemNotifications>()) {
        overrides.push_back(systemNotificationsProvider.overrideWithValue(std::move(notifications)));
    }
    return overrides;
}

} // namespace ravolin
