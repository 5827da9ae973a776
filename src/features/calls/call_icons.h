#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace ravolin {

// The icons of the call screens and their controls, on the app icons' 24-unit grid.
enum class CallIcon {
    handset,
    // The handset lying across: ending or declining a call.
    hangUp,
    videoCamera,
    videoCameraOff,
    microphone,
    microphoneOff,
    speakerLoud,
    speakerQuiet,
    cameraSwitch,
    openInFull,
    // The people of a group call.
    people,
    // Two arrows chasing each other: a link that connects; with a bar and a dot inside,
    // one that failed.
    sync,
    syncProblem,
    // Hiding a screen downwards.
    chevronDown,
};

// Paints icon into box (a square is best) in color.
void paintCallIcon(QPainter& painter, CallIcon icon, const QRectF& box, const QColor& color);

} // namespace ravolin
