#pragma once

#include "core/state/consumer_widget.h"
#include "core/state/provider.h"

#include <QLocale>
#include <QStringList>

#include <memory>

namespace ravolin {

class LocalizationsScope;
class ThemeScope;

// The app's root view: it carries the theme and the texts that the user's settings
// choose, and shows the app's pages.
class AppRoot final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit AppRoot(ProviderContainer& container, QWidget* parent = nullptr);
    ~AppRoot() override;

    const ThemeScope& themeScope() const { return *m_theme; }
    const LocalizationsScope& localizationsScope() const { return *m_texts; }

protected:
    void rebuild() override;

private:
    ThemeScope* m_theme;
    LocalizationsScope* m_texts;
};

// The locales the system prefers, most preferred first.
inline const Provider<QStringList> systemLocalesProvider{[](Ref&) { return QLocale::system().uiLanguages(); },
                                                         "systemLocalesProvider"};

} // namespace ravolin
