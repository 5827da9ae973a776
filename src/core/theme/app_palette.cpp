/*
 * Holds the built-in light and dark colour sets, picks the one that applies to a widget, and
 * blends two sets for a theme transition. A lookup goes through the widget's AppTheme: a palette
 * carried by the theme wins, and its brightness decides otherwise. Controls can then take a field
 * directly or resolve a PaletteRole against whichever palette is current, including a blended one.
 */
#include "core/theme/app_palette.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"

#include <cmath>

namespace ravolin {

const AppPalette& AppPalette::light() {
    // Built on the first call and kept until the program exits, so callers may hold the returned
    // reference.
    static const AppPalette palette{
        .background = rgb(0xF5F5F8),
        .surface = rgb(0xFFFFFF),
        .fieldFill = rgb(0xF7F7FA),
        .border = rgb(0xE8E7EC),
        .textPrimary = rgb(0x202026),
        .textSecondary = rgb(0x6F6F7B),
        .accent = rgb(0x6869B6),
        .accentStrong = rgb(0x5354A0),
        .accentSoft = rgb(0xEEEEFF),
        .onAccent = rgb(0xFFFFFF),
        .button = rgb(0x6869B6),
        .onButton = rgb(0xFFFFFF),
        .success = rgb(0x4DBF6A),
        .successText = rgb(0x337F47),
        .successSoft = rgb(0xEEF9F1),
        .successSoftAlt = rgb(0xEDF8F0),
        .online = rgb(0x389C51),
        .danger = rgb(0xBB4B59),
        .onDanger = rgb(0xFFFFFF),
        .dangerSoft = rgb(0xFFF8F9),
        .dangerBorder = rgb(0xF1CCD2),
        .shadow = argb(0x142C2B43),
        .avatarColors = {
            {rgb(0xDFF4E7), rgb(0x34774C)},
            {rgb(0xE4E3F8), rgb(0x595AA0)},
            {rgb(0xFFF0CD), rgb(0x8C6818)},
            {rgb(0xF8E0E6), rgb(0xA24B60)},
            {rgb(0xDCECF8), rgb(0x396F8C)},
        },
    };
    return palette;
}

const AppPalette& AppPalette::dark() {
    // Each avatar pair uses the light palette's background at the same index as its foreground, so
    // an avatar keeps its hue across themes. Keep the order and the number of pairs in step with
    // light(), or lerp() will mix unrelated hues or switch lists abruptly.
    static const AppPalette palette{
        .background = rgb(0x18181E),
        .surface = rgb(0x202027),
        .fieldFill = rgb(0x292930),
        .border = rgb(0x363642),
        .textPrimary = rgb(0xF2F2F6),
        .textSecondary = rgb(0xAAA9B6),
        .accent = rgb(0x9697E5),
        .accentStrong = rgb(0xB4B5F5),
        .accentSoft = rgb(0x313148),
        .onAccent = rgb(0x18181E),
        .button = rgb(0x6869B6),
        .onButton = rgb(0xFFFFFF),
        .success = rgb(0x65D283),
        .successText = rgb(0x65D283),
        .successSoft = rgb(0x1C3024),
        .successSoftAlt = rgb(0x26352B),
        .online = rgb(0x65D283),
        .danger = rgb(0xEF7887),
        .onDanger = rgb(0x18181E),
        .dangerSoft = rgb(0x312529),
        .dangerBorder = rgb(0x633A43),
        .shadow = argb(0x38000000),
        .avatarColors = {
            {rgb(0x284336), rgb(0xDFF4E7)},
            {rgb(0x373757), rgb(0xE4E3F8)},
            {rgb(0x4B3D21), rgb(0xFFF0CD)},
            {rgb(0x54313E), rgb(0xF8E0E6)},
            {rgb(0x2A404F), rgb(0xDCECF8)},
        },
    };
    return palette;
}

const AppPalette& AppPalette::of(const QWidget* widget) {
    const AppTheme& theme = AppTheme::of(widget);
    // The result may refer to the theme's own palette rather than a built-in one, so its lifetime
    // then depends on that theme.
    if (const AppPalette* palette = theme.palette()) {
        return *palette;
    }
    return theme.brightness() == Brightness::dark ? dark() : light();
}

QColor AppPalette::dimmedColor(const AppPalette& palette) {
    // Derived from the palette passed in rather than stored as a field, so it follows a blended
    // palette too.
    return withOpacity(palette.textPrimary, 0.7);
}

QColor AppPalette::color(PaletteRole role) const {
    // There is no default case, which lets compilers warn when a new role is not handled here. The
    // return after the switch covers a value outside the enum.
    switch (role) {
    case PaletteRole::background: return background;
    case PaletteRole::surface: return surface;
    case PaletteRole::fieldFill: return fieldFill;
    case PaletteRole::border: return border;
    case PaletteRole::textPrimary: return textPrimary;
    case PaletteRole::textSecondary: return textSecondary;
    case PaletteRole::accent: return accent;
    case PaletteRole::accentStrong: return accentStrong;
    case PaletteRole::accentSoft: return accentSoft;
    case PaletteRole::onAccent: return onAccent;
    case PaletteRole::button: return button;
    case PaletteRole::onButton: return onButton;
    case PaletteRole::success: return success;
    case PaletteRole::successText: return successText;
    case PaletteRole::successSoft: return successSoft;
    case PaletteRole::successSoftAlt: return successSoftAlt;
    case PaletteRole::online: return online;
    case PaletteRole::danger: return danger;
    case PaletteRole::onDanger: return onDanger;
    case PaletteRole::dangerSoft: return dangerSoft;
    case PaletteRole::dangerBorder: return dangerBorder;
    case PaletteRole::shadow: return shadow;
    }
    return textPrimary;
}

AppPalette AppPalette::lerp(const AppPalette* other, double t) const {
    // With nothing to blend towards, the result is a plain copy, whatever t is.
    if (!other) {
        return *this;
    }
    // Takes a pointer to member, so one name selects the same field in both palettes. A colour
    // field added to AppPalette needs its own line below; left out, it would be an invalid QColor
    // during a blend.
    const auto mix = [&](QColor AppPalette::*field) { return lerpColor(this->*field, other->*field, t); };
    AppPalette result{
        .background = mix(&AppPalette::background),
        .surface = mix(&AppPalette::surface),
        .fieldFill = mix(&AppPalette::fieldFill),
        .border = mix(&AppPalette::border),
        .textPrimary = mix(&AppPalette::textPrimary),
        .textSecondary = mix(&AppPalette::textSecondary),
        .accent = mix(&AppPalette::accent),
        .accentStrong = mix(&AppPalette::accentStrong),
        .accentSoft = mix(&AppPalette::accentSoft),
        .onAccent = mix(&AppPalette::onAccent),
        .button = mix(&AppPalette::button),
        .onButton = mix(&AppPalette::onButton),
        .success = mix(&AppPalette::success),
        .successText = mix(&AppPalette::successText),
        .successSoft = mix(&AppPalette::successSoft),
        .successSoftAlt = mix(&AppPalette::successSoftAlt),
        .online = mix(&AppPalette::online),
        .danger = mix(&AppPalette::danger),
        .onDanger = mix(&AppPalette::onDanger),
        .dangerSoft = mix(&AppPalette::dangerSoft),
        .dangerBorder = mix(&AppPalette::dangerBorder),
        .shadow = mix(&AppPalette::shadow),
        .avatarColors = {},
    };
    // The built-in palettes have five pairs each, so a change between them blends pair i with pair
    // i. Two empty lists also come here and leave the result empty.
    if (avatarColors.size() == other->avatarColors.size()) {
        for (qsizetype i = 0; i < avatarColors.size(); ++i) {
            result.avatarColors.append({lerpColor(avatarColors[i].background, other->avatarColors[i].background, t),
                                        lerpColor(avatarColors[i].foreground, other->avatarColors[i].foreground, t)});
        }
    } else {
        // Lists of different lengths have no pairwise match, so they switch whole at the midpoint:
        // going from five pairs to three, t = 0.49 keeps the five and t = 0.5 takes the three. NaN
        // fails every >= test, so it is checked separately and takes the other list.
        result.avatarColors = (std::isnan(t) || t >= 0.5) ? other->avatarColors : avatarColors;
    }
    return result;
}

} // namespace ravolin
