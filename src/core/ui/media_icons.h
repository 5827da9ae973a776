#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace ravolin {

// The icons of attachments and media: file kinds, playback and the attachment and
// message action menus. Drawn on a 24-unit grid like the app's other icons.
enum class MediaIcon {
    pictureAsPdf,
    description,
    tableChart,
    slideshow,
    folderZip,
    audioFile,
    image,
    movie,
    insertDriveFile,
    playCircle,
    play,
    close,
    photoLibrary,
    camera,
    videoCamera,
    attachFile,
    reply,
    doneAll,
    download,
    deleteBin,
    flag,
    refresh,
    emoji,
    keyboard,
    // Mute choices and member actions.
    bell,
    bellOff,
    schedule,
    shield,
    personRemove,
};

// Paints icon into box (a square is best) in color.
void paintMediaIcon(QPainter& painter, MediaIcon icon, const QRectF& box, const QColor& color);

} // namespace ravolin
