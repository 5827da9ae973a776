#include "app/start_up.h"

#include "build_settings.h"
#include "core/util/build_setting.h"
#include "core/util/error.h"
#include "core/util/license_registry.h"
#include "app/app_root.h"
#include "app/provider_overrides.h"
#include "core/l10n/failure_texts.h"
#include "core/settings/key_value_store.h"
#include "core/state/provider_scope.h"
#include "core/theme/app_style.h"
#include "features/auth/data/auth_failure_texts.h"
#include "features/media/media_failure_texts.h"
#include "platform/app_host.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QUrl>

namespace ravolin {

namespace {

const QString kFontLicenseAsset = QStringLiteral("assets/fonts/OFL.txt");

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

} // namespace

QString apiBaseUrl() {
    return buildSetting("API_BASE_URL", build::kApiBaseUrl);
}

void checkApiBaseUrl(const QString& url, bool releaseBuild) {
    if (releaseBuild && QUrl(url).scheme() != QStringLiteral("https")) {
        throw StateError(QStringLiteral("Release builds need an https:// API_BASE_URL, got ") + url);
    }
}

void checkApiBaseUrl() {
    checkApiBaseUrl(apiBaseUrl(), build::kReleaseBuild);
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
}

void installAppFonts() {
    for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"}) {
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Manrope-%1.ttf").arg(QLatin1String(weight)));
    }
    QFont font(QStringLiteral("Manrope"));
    font.setFamilies({QStringLiteral("Manrope"), QStringLiteral("Roboto")});
    font.setPixelSize(14);
    QApplication::setFont(font);
}

QCoro::Task<> startDesktopApp(AppHost& host) {
    checkApiBaseUrl();
    ensureUiBinding();
    registerFontLicense();
    registerFailureTexts();
    installAppFonts();
    installAppStyle();
    auto store = co_await KeyValueStore::open(KeyValueStore::defaultPath());
    auto* scope = new ProviderScope(startupOverrides(std::move(store), host.plugins()));
    scope->setChild(new AppRoot(scope->container(), scope));
    host.showRootView(scope);
}

QCoro::Task<> startMobileApp(AppHost& host) {
    checkApiBaseUrl();
    ensureUiBinding();
    registerFontLicense();
    registerFailureTexts();
    throw UnsupportedError(QStringLiteral("DefaultIdentityOptions have not been configured for macos"));
    co_return;
}

} // namespace ravolin
