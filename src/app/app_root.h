#pragma once

#include "core/state/consumer_widget.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QLocale>
#include <QStringList>

#include <memory>

namespace ravolin {

class AppRouter;
class CallOverlayHost;
class Clock;
class LocalizationsScope;
class ThemeScope;
class TimerFactory;

// The app's root view: the router's pages with the theme and the texts that the user's
// settings choose (the "system" theme following the desktop's light or dark setting as
// it changes), every page under the call overlay. The desktop's "back" (Escape, the
// mouse's back button) goes to the router's back-button dispatcher. Made once per app
// run, it keeps the app-wide services alive and starts the restore of the stored session.
class AppRoot final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit AppRoot(ProviderContainer& container, QWidget* parent = nullptr);
    ~AppRoot() override;

    const ThemeScope& themeScope() const { return *m_theme; }
    const LocalizationsScope& localizationsScope() const { return *m_texts; }
    AppRouter& router() const { return *m_router; }
    CallOverlayHost& callOverlayHost() const { return *m_callOverlay; }

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUp();
    QCoro::Task<> restoreSession();

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<TimerFactory> m_timers;
    ThemeScope* m_theme;
    LocalizationsScope* m_texts;
    std::shared_ptr<AppRouter> m_router;
    // Where the status bar's style is set on platforms that have one; the desktop has none.
    QWidget* m_statusBarRegion;
    CallOverlayHost* m_callOverlay;
};

// The locales the system prefers, most preferred first.
inline const Provider<QStringList> systemLocalesProvider{[](Ref&) { return QLocale::system().uiLanguages(); },
                                                         "systemLocalesProvider"};

} // namespace ravolin
