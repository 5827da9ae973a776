#include "app/start_up.h"

#include "build_settings.h"
#include "core/util/allocator_memory.h"
#include "core/util/build_setting.h"
#include "core/util/error.h"
#include "core/util/license_registry.h"
#include "app/app_root.h"
#include "app/early_read_secure_store.h"
#include "app/provider_overrides.h"
#include "app/router/app_router.h"
#include "app/router/app_routes.h"
#include "app/single_instance.h"
#include "core/l10n/failure_texts.h"
#include "core/async/completer.h"
#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/async/timer_factory.h"
#include "core/async/worker_pool.h"
#include "core/util/owner_only.h"
#include "core/util/standard_folders.h"
#include "features/auth/data/cleanup_pending_flag.h"
#include "features/auth/data/token_store.h"
#include "core/settings/key_value_store.h"
#include "core/state/provider_scope.h"
#include "core/theme/app_style.h"
#include "features/auth/data/auth_failure_texts.h"
#include "features/media/media_failure_texts.h"
#include "features/people/address_book.h"
#include "platform/app_host.h"
#include "platform/plugin_registry.h"
#include "platform/secure_store.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QThreadPool>
#include <QUrl>

namespace ravolin {

namespace {

const QString kFontLicenseAsset = QStringLiteral("assets/fonts/OFL.txt");

// Threads of Qt's global pool, which the raster engine splits large fills over.
constexpr int kPaintHelperThreads = 2;

// How long the window waits for the stored session's page before it shows the splash:
// a session the keychain answers for at once shows its page as the first frame, not a
// splash painted only to be replaced. A slow answer still gets the splash soon.
constexpr std::chrono::milliseconds kSplashGrace{150};

// Completes once the router shows more than the splash, or when the grace time is over.
QCoro::Task<> pastSplashOrGrace(const AppRouter& router, TimerFactory& timers) {
    const auto onSplash = [&router] { return router.location() == QStringLiteral("/splash"); };
    if (!onSplash()) {
        co_return;
    }
    Completer<void> done;
    const QMetaObject::Connection link = QObject::connect(&router, &AppRouter::changed, &router, [done, onSplash] {
        if (!onSplash()) {
            done.complete();
        }
    });
    const std::unique_ptr<Timer> grace = timers.start(kSplashGrace, [done] { done.complete(); });
    co_await done.future();
    QObject::disconnect(link);
}

QByteArray readResourceAsset(const QString& path) {
    QFile file(QStringLiteral(":/") + path.mid(QStringLiteral("assets/").size()));
    if (!file.open(QIODevice::ReadOnly)) {
        throw StateError(QStringLiteral("missing asset ") + path);
    }
    return file.readAll();
}

// The UI binding of this toolkit is the application object; the host normally makes it.
void ensureUiBinding() {
    if (!QCoreApplication::instance()) {
        throw StateError(QStringLiteral("the application object must exist before the app starts"));
    }
}

// The app's settings file; a damaged one was set aside and leaves the wipe of the next
// signed-out state pending.
QCoro::Task<std::shared_ptr<KeyValueStore>> openSettingsStore() {
    auto store = co_await KeyValueStore::open(KeyValueStore::defaultPath());
    if (store->damagedFileSetAside()) {
        // Whose data lies on disk is no longer known: the next signed-out state wipes it.
        co_await KeyValueCleanupPendingFlag(store).set(true);
    }
    co_return store;
}

} // namespace

QString apiBaseUrl() {
    return buildSetting("API_BASE_URL", build::kApiBaseUrl);
}

void checkApiBaseUrl(const QString& url, bool releaseBuild) {
    requireHttpsInRelease("API_BASE_URL", url, releaseBuild);
}

void checkApiBaseUrl() {
    checkApiBaseUrl(apiBaseUrl(), build::kReleaseBuild);
}

void checkEndpointSettings(bool releaseBuild) {
    const std::pair<const char*, const char*> endpoints[] = {
        {"IDENTITY_ENDPOINT_BASE", build::kIdentityEndpointBase},
        {"SECURE_TOKEN_ENDPOINT_BASE", build::kSecureTokenEndpointBase},
        {"GOOGLE_AUTH_ENDPOINT", build::kGoogleAuthEndpoint},
        {"GOOGLE_TOKEN_ENDPOINT", build::kGoogleTokenEndpoint},
        {"APPLE_AUTH_ENDPOINT", build::kAppleAuthEndpoint},
        {"APPLE_REDIRECT_URL", build::kAppleRedirectUrl},
        {"WEB_BASE_URL", build::kWebBaseUrl},
    };
    for (const auto& [name, builtIn] : endpoints) {
        endpointSetting(name, builtIn, releaseBuild);
    }
}

void registerFontLicense(std::function<QByteArray(const QString& path)> readAsset) {
    if (!readAsset) {
        readAsset = readResourceAsset;
    }
    LicenseRegistry::instance().addSource([readAsset = std::move(readAsset)] {
        return QList<LicenseEntry>{{{QStringLiteral("Manrope")}, QString::fromUtf8(readAsset(kFontLicenseAsset))}};
    });
}

void registerFailureTexts() {
    addAuthFailureTexts(FailureTexts::instance());
    addMediaFailureTexts(FailureTexts::instance());
    addPeopleFailureTexts(FailureTexts::instance());
}

void addAppFontFaces() {
    for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"}) {
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Manrope-%1.ttf").arg(QLatin1String(weight)));
    }
}

void useAppFont() {
    QFont font(QStringLiteral("Manrope"));
    font.setFamilies({QStringLiteral("Manrope"), QStringLiteral("Roboto")});
    font.setPixelSize(14);
    QApplication::setFont(font);
}

void installAppFonts() {
    addAppFontFaces();
    useAppFont();
}

QCoro::Task<> startDesktopApp(AppHost& host) {
    // Before the worker pool, the database and network threads are made.
    limitAllocatorArenas();
    // A frame waits for every part of a split fill: unbounded, the first one starts a
    // thread per core for its parts and, on a busy machine, waits for the last of them to
    // be scheduled. The app's own jobs run on a pool of their own.
    QThreadPool::globalInstance()->setMaxThreadCount(kPaintHelperThreads);
    restrictNewFilesToOwner();
    checkApiBaseUrl();
    checkEndpointSettings(build::kReleaseBuild);
    ensureUiBinding();
    registerFontLicense();
    registerFailureTexts();
    installAppStyle();
    // Every restore waits for the keychain's answer before it can choose a page: asked
    // now, it comes in while the faces register and the profile is claimed.
    if (std::shared_ptr<SecureStore> keychain = host.plugins().find<SecureStore>()) {
        host.plugins().add<SecureStore>(std::make_shared<EarlyReadSecureStore>(std::move(keychain), kRefreshTokenKey));
    }
    // Reading and registering the faces is the longest step before the first screen: it
    // starts first, beside the profile's claim and the settings file's opening, which wait
    // on the worker pool too. No screen is built before they are in, and the faces' job
    // ends before a failed start ends the app under it.
    const SharedFuture<void> fontFaces = share(runOnWorker(addAppFontFaces));
    // Before anything of the profile is opened: a second start must not share it.
    auto instance = std::make_unique<SingleInstance>(applicationSupportFolder(), sharedQtTimers());
    bool claimed = false;
    std::exception_ptr notClaimed;
    try {
        claimed = co_await instance->claim();
    } catch (...) {
        notClaimed = std::current_exception();
    }
    if (notClaimed || !claimed) {
        co_await fontFaces;
        if (notClaimed) {
            std::rethrow_exception(notClaimed);
        }
        throw AlreadyRunning(QStringLiteral("Ravolin is already running; its window was brought to the front"));
    }
    instance->onRaiseRequested([&host] { host.bringToFront(); });
    // What an earlier build or a looser umask left open to others.
    detach(runOnWorker([folders = QStringList{applicationSupportFolder(), cacheFolder()}] {
               for (const QString& folder : folders) {
                   restrictToOwner(folder);
               }
           }),
           QStringLiteral("start: the app's folders not restricted to their owner"));
    std::shared_ptr<KeyValueStore> store;
    std::exception_ptr notOpened;
    try {
        store = co_await openSettingsStore();
    } catch (...) {
        notOpened = std::current_exception();
    }
    co_await fontFaces;
    if (notOpened) {
        std::rethrow_exception(notOpened);
    }
    useAppFont();
    auto* scope = new ProviderScope(startupOverrides(std::move(store), host.plugins()));
    // Held as long as the app runs.
    instance.release()->setParent(scope);
    auto* root = new AppRoot(scope->container(), scope);
    scope->setChild(root);
    co_await pastSplashOrGrace(root->router(), *scope->container().read(timerFactoryProvider));
    host.showRootView(scope);
}

QCoro::Task<> startMobileApp(AppHost& host) {
    checkApiBaseUrl();
    checkEndpointSettings(build::kReleaseBuild);
    ensureUiBinding();
    registerFontLicense();
    registerFailureTexts();
    throw UnsupportedError(QStringLiteral("DefaultIdentityOptions have not been configured for macos"));
    co_return;
}

} // namespace ravolin
