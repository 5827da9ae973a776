#include "app/app_root.h"

#include "core/ui/snack_bar_host.h"

#include "app/router/app_routes.h"
#include "app/router/desktop_back_actions.h"
#include "app/router/router_view.h"
#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/settings/settings_providers.h"
#include "core/theme/platform_brightness.h"
#include "core/theme/theme_scope.h"
#include "core/ui/snack_bar_host.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/sign_out_wipe.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/calls/call_kit/call_kit_bridge.h"
#include "features/calls/call_overlay_host.h"
#include "features/media/prune_chat_files.h"
#include "features/notifications/push_tap_router.h"
#include "features/notifications/push_token_controller.h"

#include <QVBoxLayout>

namespace ravolin {

namespace {

const AppTheme& themeFor(const AppSettings& settings, Brightness desktopBrightness) {
    return AppTheme::forMode(settings.themeMode, desktopBrightness);
}

// A stored language wins; without one the system's first preferred language decides.
std::shared_ptr<const AppLocalizations> textsFor(const AppSettings& settings, const QStringList& systemLocales) {
    return appLocalizationsDelegate.load(resolveAppLocale(settings.language ? QStringList{*settings.language} : systemLocales));
}

} // namespace

AppRoot::AppRoot(ProviderContainer& container, QWidget* parent)
    : ConsumerWidget(container, parent),
      m_clock(container.read(clockProvider)),
      m_timers(container.read(timerFactoryProvider)),
      m_theme(new ThemeScope(this, themeFor(container.read(appSettingsProvider), container.read(platformBrightnessProvider)),
                             *m_clock, *m_timers)),
      m_texts(new LocalizationsScope(this, textsFor(container.read(appSettingsProvider), container.read(systemLocalesProvider)))),
      m_router(container.read(routerProvider)),
      m_statusBarRegion(new QWidget(this)),
      m_callOverlay(new CallOverlayHost(m_router->backButtonDispatcher(),
                                        new RouterView(*m_router, *m_clock, *m_timers, m_statusBarRegion), m_statusBarRegion)) {
    setObjectName(QStringLiteral("appRoot"));
    setWindowTitle(QStringLiteral("Ravolin"));
    setAutoFillBackground(true);
    m_statusBarRegion->setObjectName(QStringLiteral("statusBarStyle"));
    auto* region = new QVBoxLayout(m_statusBarRegion);
    region->setContentsMargins(0, 0, 0, 0);
    region->addWidget(m_callOverlay);
    new DesktopBackActions(this, m_router->backButtonDispatcher());
    // Without a host the screens' snack bars (failures of their actions among them) would
    // show nowhere.
    new SnackBarHost(this, *m_timers);
    setUp();
    rebuildNow();
}

AppRoot::~AppRoot() = default;

void AppRoot::setUp() {
    // The wipe must see every change of the session from the start, whatever page shows.
    listen(signOutWipeProvider, [](const std::optional<std::shared_ptr<SignOutWipe>>&, const std::shared_ptr<SignOutWipe>&) {});
    // The same for the chat side: the repository follows the user and its provider wipes
    // a signed-out user's chats.
    listen(chatRepositoryProvider,
           [](const std::optional<std::shared_ptr<ChatRepository>>&, const std::shared_ptr<ChatRepository>&) {});
    // Old received files go once per run, on their own; the pruning logs its own failure.
    detach(pruneChatFiles(read(chatFilesDirectoryProvider), m_clock), QStringLiteral("chat files not pruned"));
    // Each signed-in user's push token is registered; on a device without push there is
    // none, and nothing is sent.
    listen(
        pushTokenControllerProvider,
        [](const std::optional<std::shared_ptr<PushTokenController>>&, const std::shared_ptr<PushTokenController>& controller) {
            if (controller) {
                controller->start();
            }
        },
        true);
    // The calls that reach the app outside the chat socket go to the call controller
    // whatever page shows; a device with VoIP push registers its token for each user.
    listen(callKitBridgeProvider,
           [](const std::optional<std::shared_ptr<CallKitBridge>>&, const std::shared_ptr<CallKitBridge>&) {});
    listen(
        voipTokenRegistrarProvider,
        [](const std::optional<std::shared_ptr<VoipTokenRegistrar>>&, const std::shared_ptr<VoipTokenRegistrar>& registrar) {
            if (registrar) {
                registrar->start();
            }
        },
        true);
    // Opened push notifications are carried out whatever page shows, and one opened before
    // the sign-in waits for it.
    listen(pushTapRouterProvider,
           [](const std::optional<std::shared_ptr<PushTapRouter>>&, const std::shared_ptr<PushTapRouter>&) {});
    detach(restoreSession(), QStringLiteral("session restore failed"));
}

QCoro::Task<> AppRoot::restoreSession() {
    // On a later turn, so that the restore never runs inside the set-up; until it changes
    // the session, the session is loading and the splash page shows.
    co_await lifetime().guard(nextTurn());
    co_await container().read(sessionControllerProvider.notifier()).restore();
}

void AppRoot::rebuild() {
    const AppSettings& settings = watch(appSettingsProvider);
    const AppTheme& theme = themeFor(settings, watch(platformBrightnessProvider));
    if (theme.brightness() != m_theme->targetTheme().brightness()) {
        m_theme->setTheme(theme);
    }
    auto texts = textsFor(settings, read(systemLocalesProvider));
    if (texts->localeName() != m_texts->texts().localeName()) {
        m_texts->setTexts(std::move(texts));
    }
}

void AppRoot::resizeEvent(QResizeEvent*) {
    m_statusBarRegion->setGeometry(rect());
}

} // namespace ravolin
