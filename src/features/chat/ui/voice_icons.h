#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace ravolin {

// The icons of voice recording and playback, on the 24-unit grid of the app's icons.
enum class VoiceIcon {
    microphone,
    // An outlined bin.
    deleteOutline,
    // A filled disc with the play triangle cut out of it.
    playFilled,
    // A filled disc with the pause bars cut out of it.
    pauseFilled,
};

// Paints icon into box (a square is best) in color.
void paintVoiceIcon(QPainter& painter, VoiceIcon icon, const QRectF& box, const QColor& color);

} // namespace ravolin
