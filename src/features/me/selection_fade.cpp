/*
 * Drives a value between 0 and 1 that a control can paint its selected look with, using one
 * animation that is restarted for each visible change.
 */
#include "features/me/selection_fade.h"

#include "core/ui/ease_out_curve.h"

#include <QVariantAnimation>
#include <QWidget>

namespace ravolin {

namespace {

// How long a change of selection takes.
constexpr int kDurationMs = 160;

} // namespace

SelectionFade::SelectionFade(QWidget* control, bool selected)
    : QObject(control), m_control(control), m_animation(new QVariantAnimation(this)), m_selected(selected),
      m_value(selected ? 1.0 : 0.0) {
    m_animation->setDuration(kDurationMs);
    m_animation->setEasingCurve(easeOutCurve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_value = value.toReal();
        m_control->update();
    });
}

void SelectionFade::setSelected(bool selected) {
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    // Stopped first, so that a running fade cannot overwrite the value set below.
    m_animation->stop();
    // Only a change the user sees is animated.
    if (!m_control->isVisible()) {
        m_value = selected ? 1.0 : 0.0;
        m_control->update();
        return;
    }
    // Starts from the value reached so far: deselected at 0.4 while fading in, it runs from 0.4
    // down to 0 without a jump.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

} // namespace ravolin
