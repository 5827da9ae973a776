#pragma once

#include <functional>

#include "core/theme/app_palette.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace ravolin {

// The app's line icons, drawn on a 24-unit grid so that they stay sharp at any size
// and take any colour.
enum class AppIcon {
    add,
    apple,
    arrowBack,
    arrowForward,
    article,
    bell,
    // A ring crossed by one stroke: someone blocked.
    block,
    brokenImage,
    call,
    chat,
    check,
    chevronRight,
    close,
    cloudOff,
    // An outlined bin.
    deleteOutline,
    doneAll,
    edit,
    errorOutline,
    eye,
    eyeOff,
    info,
    lock,
    mail,
    microphone,
    more,
    mutedBell,
    // A filled disc with the pause bars cut out of it.
    pauseFilled,
    people,
    person,
    personSearch,
    // A filled disc with the play triangle cut out of it.
    playFilled,
    reply,
    schedule,
    search,
    send,
    settings,
    // Groups and their members.
    addPhoto,
    groupAdd,
    logout,
    personAdd,
    personRemove,
    shield,
    // Settings.
    // A name card: a portrait beside two lines.
    badge,
    missedCall,
    moon,
    palette,
    sun,
    // Calls.
    // A video camera: a rounded body and its lens cone.
    videoCall,
    // The missed-call arrow over a small video camera.
    missedVideoCall,
    // An arrow leaving to the top right: a call I placed.
    callMade,
    // An arrow arriving at the bottom left: a call I received.
    callReceived,
    // A handset with a plus: starting or joining a call.
    addCall,
};

// Paints icon into box (a square is best) in color.
void paintAppIcon(QPainter& painter, AppIcon icon, const QRectF& box, const QColor& color);

// Runs draw on the icons' 24-unit grid scaled into box, with their round line in color;
// for the icon sets of features.
void paintOnIconGrid(QPainter& painter, const QRectF& box, const QColor& color, const std::function<void(QPainter&)>& draw);

// An icon as a widget, in a palette role; not announced.
class AppIconView final : public QWidget {
    Q_OBJECT
public:
    AppIconView(AppIcon icon, int size, PaletteRole role, QWidget* parent = nullptr);

    void setIcon(AppIcon icon);
    void setRole(PaletteRole role);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    int m_size;
    PaletteRole m_role;
};

} // namespace ravolin
