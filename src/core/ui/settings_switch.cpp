#include "core/ui/settings_switch.h"

#include "core/theme/app_palette.h"

#include <QPainter>

namespace ravolin {

namespace {

// Space between the track's edge and the knob.
constexpr qreal kKnobInset = 3;
// Opacity of a disabled switch.
constexpr qreal kDisabledOpacity = 0.5;

} // namespace

SettingsSwitch::SettingsSwitch(bool value, std::function<void(bool value)> onChanged, QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(value);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged) {
            // The callback may replace this switch's row.
            const auto onChanged = m_onChanged;
            onChanged(!isChecked());
        }
    });
    setOnChanged(std::move(onChanged));
}

void SettingsSwitch::setValue(bool value) {
    setChecked(value);
}

void SettingsSwitch::setOnChanged(std::function<void(bool value)> onChanged) {
    m_onChanged = std::move(onChanged);
    setEnabled(static_cast<bool>(m_onChanged));
}

void SettingsSwitch::nextCheckState() {
    // The owner decides: the shown value changes only through setValue.
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled on its own; a disabled row around it dims it already.
    if (testAttribute(Qt::WA_ForceDisabled)) {
        painter.setOpacity(kDisabledOpacity);
    }
    const AppPalette& palette = AppPalette::of(this);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? palette.accent : palette.border);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 2 * kKnobInset;
    const qreal x = isChecked() ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setBrush(palette.surface);
    painter.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
}

} // namespace ravolin
