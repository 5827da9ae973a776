/*
 * Gives a widget subtree its theme and blends from one theme to the next on a periodic timer.
 * setTheme() notes where and when the change starts, onFrame() turns the elapsed time into a
 * blend, and apply() hands it to the host and signals it. Progress comes from the clock, not from
 * counted frames, so late frames do not slow the blend.
 */
#include "core/theme/theme_scope.h"

#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "core/util/widget_scope.h"

#include <QWidget>
#include <algorithm>

namespace ravolin {

namespace {

// Time between two frames of a theme change: ten frames in all.
constexpr std::chrono::milliseconds kFrameInterval{20};

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

} // namespace

ThemeScope::ThemeScope(QWidget* host, const AppTheme& theme) : ThemeScope(host, theme, systemClock(), sharedQtTimers()) {}

ThemeScope::ThemeScope(QWidget* host, const AppTheme& theme, Clock& clock, TimerFactory& timers)
    : QObject(host), m_host(host), m_clock(clock), m_timers(timers), m_from(theme), m_target(theme), m_current(theme) {
    registerWidgetScope(host, this);
    host->setFont(theme.font());
    apply();
}

ThemeScope::~ThemeScope() {
    m_frameTimer.reset();
    unregisterWidgetScope(this);
}

ThemeScope* ThemeScope::find(const QWidget* widget) {
    return findWidgetScope<ThemeScope>(widget);
}

void ThemeScope::setTheme(const AppTheme& theme) {
    // Compared with the target, not the blend in force, so repeating a request does not restart a
    // running change.
    if (theme == m_target) {
        return;
    }
    m_from = m_current;
    m_target = theme;
    m_startedAt = m_clock.now();
    m_animating = true;
    m_frameTimer = m_timers.startPeriodic(kFrameInterval, [this] { onFrame(); });
}

void ThemeScope::onFrame() {
    const double elapsed = static_cast<double>(m_startedAt.msecsTo(m_clock.now()));
    // 50 ms into the 200 ms change gives 0.25; a clock set back gives 0 rather than a negative
    // blend.
    const double t = std::clamp(elapsed / static_cast<double>(kThemeChangeDuration.count()), 0.0, 1.0);
    if (t >= 1.0) {
        // Takes the target itself, so the end state carries no rounding from the blend.
        m_current = m_target;
        m_animating = false;
        m_frameTimer->cancel();
    } else {
        m_current = AppTheme::lerp(m_from, m_target, t);
    }
    apply();
}

void ThemeScope::apply() {
    if (m_host) {
        m_host->setPalette(m_current.toQPalette());
        m_host->update();
    }
    emit themeChanged();
}

} // namespace ravolin
