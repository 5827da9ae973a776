/*
 * Supplies the call screens' colours: one fixed set, a lookup by widget and a blend. Themes built
 * with AppTheme's public constructor carry a copy of the fixed set, so the lookup falls back to it
 * directly just for themes without colour sets.
 */
#include "core/theme/brand_colors.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"

namespace ravolin {

const BrandColors& BrandColors::builtIn() {
    static const BrandColors colors{
        .callBackground = rgb(0x292A59),
        .callGlow = argb(0xA68082D5),
        .callText = rgb(0xFFFFFF),
        .callTextMuted = argb(0xA6FFFFFF),
        .callFaint = argb(0x14FFFFFF),
        .controlFill = argb(0x1AFFFFFF),
        .controlBorder = argb(0x26FFFFFF),
        .controlActiveFill = rgb(0xFFFFFF),
        .controlActiveIcon = rgb(0x292A59),
        .declineFill = rgb(0xE25262),
        .onDecline = rgb(0xFFFFFF),
        .acceptFill = rgb(0x65D283),
        .onAccept = rgb(0x292A59),
    };
    return colors;
}

const BrandColors& BrandColors::of(const QWidget* widget) {
    // The pointer leads into the theme found for the widget, so the returned reference is good
    // only as long as that theme is.
    const BrandColors* colors = AppTheme::of(widget).brandColors();
    return colors ? *colors : builtIn();
}

BrandColors BrandColors::lerp(const BrandColors* other, double t) const {
    // AppTheme::lerp passes null when the target theme has no brand colours.
    if (!other) {
        return *this;
    }
    // Blends one member, named by pointer. A new colour needs its own line below, or the blended
    // set holds an invalid QColor for it.
    const auto mix = [&](QColor BrandColors::*field) { return lerpColor(this->*field, other->*field, t); };
    return BrandColors{
        .callBackground = mix(&BrandColors::callBackground),
        .callGlow = mix(&BrandColors::callGlow),
        .callText = mix(&BrandColors::callText),
        .callTextMuted = mix(&BrandColors::callTextMuted),
        .callFaint = mix(&BrandColors::callFaint),
        .controlFill = mix(&BrandColors::controlFill),
        .controlBorder = mix(&BrandColors::controlBorder),
        .controlActiveFill = mix(&BrandColors::controlActiveFill),
        .controlActiveIcon = mix(&BrandColors::controlActiveIcon),
        .declineFill = mix(&BrandColors::declineFill),
        .onDecline = mix(&BrandColors::onDecline),
        .acceptFill = mix(&BrandColors::acceptFill),
        .onAccept = mix(&BrandColors::onAccept),
    };
}

} // namespace ravolin
