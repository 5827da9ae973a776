#include "app/app_root.h"

#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/settings/settings_providers.h"
#include "core/theme/theme_scope.h"
#include "features/auth/ui/splash_screen.h"

#include <QVBoxLayout>

namespace ravolin {

namespace {

const AppTheme& themeFor(const AppSettings& settings) {
    return AppTheme::forMode(settings.themeMode, platformBrightness());
}

// A stored language wins; without one the system's first preferred language decides.
std::shared_ptr<const AppLocalizations> textsFor(const AppSettings& settings, const QStringList& systemLocales) {
    return appLocalizationsDelegate.load(resolveAppLocale(settings.language ? QStringList{*settings.language} : systemLocales));
}

} // namespace

AppRoot::AppRoot(ProviderContainer& container, QWidget* parent)
    : ConsumerWidget(container, parent),
      m_theme(new ThemeScope(this, themeFor(container.read(appSettingsProvider)), *container.read(clockProvider),
                             *container.read(timerFactoryProvider))),
      m_texts(new LocalizationsScope(this, textsFor(container.read(appSettingsProvider), container.read(systemLocalesProvider)))) {
    setObjectName(QStringLiteral("appRoot"));
    setWindowTitle(QStringLiteral("Ravolin"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SplashScreen(this));
    rebuildNow();
}

AppRoot::~AppRoot() = default;

void AppRoot::rebuild() {
    const AppSettings& settings = watch(appSettingsProvider);
    const AppTheme& theme = themeFor(settings);
    if (theme.brightness() != m_theme->targetTheme().brightness()) {
        m_theme->setTheme(theme);
    }
    auto texts = textsFor(settings, read(systemLocalesProvider));
    if (texts->localeName() != m_texts->texts().localeName()) {
        m_texts->setTexts(std::move(texts));
    }
}

} // namespace ravolin
