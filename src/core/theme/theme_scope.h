#pragma once

#include "core/theme/app_theme.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

class QWidget;

namespace ravolin {

class Clock;
class Timer;
class TimerFactory;

// How long a change of theme takes; colours move linearly.
inline constexpr std::chrono::milliseconds kThemeChangeDuration{200};

// Carries the theme for a widget and everything below it. A new theme does not jump:
// for kThemeChangeDuration the scope's theme is the blend of the old and the new one,
// and each frame repaints the subtree, so painted controls (which read the theme
// when they paint) and Qt's own controls (which read the QPalette the scope sets)
// move together.
class ThemeScope final : public QObject {
    Q_OBJECT
public:
    ThemeScope(QWidget* host, const AppTheme& theme);
    ThemeScope(QWidget* host, const AppTheme& theme, Clock& clock, TimerFactory& timers);
    ~ThemeScope() override;

    // The nearest scope at widget or above it, or null.
    static ThemeScope* find(const QWidget* widget);

    // The theme in force now: during a change, the blend reached at the last frame.
    const AppTheme& theme() const { return m_current; }
    // The theme the scope is moving to (the theme in force when it is not moving).
    const AppTheme& targetTheme() const { return m_target; }
    bool isAnimating() const { return m_animating; }

    // Moves to theme over kThemeChangeDuration, from wherever a running change is.
    void setTheme(const AppTheme& theme);

signals:
    void themeChanged();

private:
    void onFrame();
    void apply();

    QPointer<QWidget> m_host;
    Clock& m_clock;
    TimerFactory& m_timers;
    AppTheme m_from;
    AppTheme m_target;
    AppTheme m_current;
    QDateTime m_startedAt;
    // Cancelled, not destroyed, when the change ends: it ends inside the timer's own call.
    std::unique_ptr<Timer> m_frameTimer;
    bool m_animating = false;
};

} // namespace ravolin
