/*
 * Builds the window that controls under test live in, with its theme and English or Mongolian
 * texts.
 */
#include "core/ui/ui_test_host.h"

#include "app/start_up.h"
#include "core/theme/app_style.h"

namespace ravolin::test {

std::shared_ptr<const AppLocalizations> englishTexts() {
    return std::make_shared<AppLocalizationsEn>();
}

std::shared_ptr<const AppLocalizations> mongolianTexts() {
    return std::make_shared<AppLocalizationsMn>();
}

// The comma expression installs the app look before the first widget is made. m_root comes first
// because both scopes attach to it.
UiTestHost::UiTestHost(bool mongolian, const AppTheme& theme)
    : m_root((installAppLook(), std::make_unique<QWidget>())),
      m_theme(new ThemeScope(m_root.get(), theme)),
      m_texts(new LocalizationsScope(m_root.get(), mongolian ? mongolianTexts() : englishTexts())) {
    m_root->setAutoFillBackground(true);
}

} // namespace ravolin::test
