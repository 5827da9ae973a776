/*
 * Builds the navigation bar's look from the palette and text scale, with brightness choosing the
 * indicator and selected colours.
 */
#include "core/theme/navigation_bar_theme.h"

namespace ravolin {

NavigationBarTheme appNavigationBarTheme(const AppPalette& palette, const TextTheme& textTheme, Brightness brightness) {
    const bool dark = brightness == Brightness::dark;
    // Both label styles start from this one, so selecting a destination changes the weight but not
    // the size or spacing.
    const TextStyle label = textTheme.labelSmall.withSize(11);
    return NavigationBarTheme{
        .height = 70,
        .background = palette.surface,
        .indicatorColor = dark ? palette.button : palette.accentSoft,
        .indicatorRadius = 12,
        .selectedLabelStyle = label.withWeight(QFont::Bold),
        .selectedColor = dark ? palette.onButton : palette.accentStrong,
        .labelStyle = label.withWeight(QFont::DemiBold),
        .unselectedColor = palette.textSecondary,
        .iconSize = 22,
    };
}

} // namespace ravolin
