#pragma once

#include "support/app_look.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"

#include <QWidget>
#include <memory>

namespace ravolin::test {


// A top-level window that carries a theme and the texts, the way the app root does;
// controls under test go inside root().
class UiTestHost {
public:
    explicit UiTestHost(bool mongolian = false, const AppTheme& theme = AppTheme::light());

    QWidget& root() { return *m_root; }
    ThemeScope& themeScope() { return *m_theme; }
    LocalizationsScope& texts() { return *m_texts; }

private:
    std::unique_ptr<QWidget> m_root;
    ThemeScope* m_theme;
    LocalizationsScope* m_texts;
};

std::shared_ptr<const AppLocalizations> englishTexts();
std::shared_ptr<const AppLocalizations> mongolianTexts();

} // namespace ravolin::test
