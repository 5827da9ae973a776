#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_scheme_portal.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

namespace ravolin {

// Where the desktop portal is asked for the light or dark setting.
inline const Provider<QString> colorSchemePortalServiceProvider{[](Ref&) { return ColorSchemePortal::kService; },
                                                                "colorSchemePortalServiceProvider"};

// The desktop's light or dark setting while the app runs, which the "system" theme
// mode follows: the portal's preference on the session bus when it states one, else
// the brightness of the application palette (which the platform theme sets), followed
// as it changes.
class PlatformBrightnessNotifier final : public Notifier<Brightness> {
public:
    PlatformBrightnessNotifier();
    ~PlatformBrightnessNotifier() override;

    Brightness build() override;

private:
    QCoro::Task<> followPortal(QString service);
    Brightness current() const;

    // Hears the application palette change.
    std::unique_ptr<QObject> m_paletteWatch;
    std::unique_ptr<ColorSchemePortal> m_portal;
    bool m_started = false;
};

inline const NotifierProvider<PlatformBrightnessNotifier> platformBrightnessProvider{"platformBrightnessProvider"};

} // namespace ravolin
