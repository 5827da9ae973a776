#pragma once

#include <QColor>
#include <QList>

class QWidget;

namespace ravolin {

// The background and the initials colour of an avatar without a photo.
struct AvatarColors {
    QColor background;
    QColor foreground;

    bool operator==(const AvatarColors&) const = default;
};

// The palette's colours by name, for controls that keep a role rather than a colour
// so that they follow a theme change while it animates.
enum class PaletteRole {
    background,
    surface,
    fieldFill,
    border,
    textPrimary,
    textSecondary,
    accent,
    accentStrong,
    accentSoft,
    onAccent,
    button,
    onButton,
    success,
    successText,
    successSoft,
    successSoftAlt,
    online,
    danger,
    onDanger,
    dangerSoft,
    dangerBorder,
    shadow,
};

// The app's colour set; every screen and control paints from it.
struct AppPalette {
    QColor background;
    QColor surface;
    QColor fieldFill;
    QColor border;
    QColor textPrimary;
    QColor textSecondary;
    QColor accent;
    QColor accentStrong;
    QColor accentSoft;
    QColor onAccent;
    QColor button;
    QColor onButton;
    QColor success;
    QColor successText;
    QColor successSoft;
    QColor successSoftAlt;
    QColor online;
    QColor danger;
    QColor onDanger;
    QColor dangerSoft;
    QColor dangerBorder;
    QColor shadow;
    QList<AvatarColors> avatarColors;

    static const AppPalette& light();
    static const AppPalette& dark();

    // The palette of the theme in force at widget; when that theme carries none, the
    // built-in palette of its brightness.
    static const AppPalette& of(const QWidget* widget);

    // Primary text at 70 % opacity.
    static QColor dimmedColor(const AppPalette& palette);

    QColor color(PaletteRole role) const;

    // The palette t of the way to other (none: this palette). Avatar pairs blend pair
    // by pair when both lists are as long; otherwise the nearer list wins.
    AppPalette lerp(const AppPalette* other, double t) const;

    bool operator==(const AppPalette&) const = default;
};

} // namespace ravolin
