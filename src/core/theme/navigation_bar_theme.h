#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_style.h"

#include <QColor>

namespace ravolin {

// The look of the home's bottom navigation bar; the home bar reads its defaults here.
struct NavigationBarTheme {
    int height = 0;
    QColor background;
    QColor indicatorColor;
    qreal indicatorRadius = 0;
    // Labels and icons of the selected destination.
    TextStyle selectedLabelStyle;
    QColor selectedColor;
    // Labels and icons of the other destinations.
    TextStyle labelStyle;
    QColor unselectedColor;
    int iconSize = 0;

    const TextStyle& labelStyleFor(bool selected) const { return selected ? selectedLabelStyle : labelStyle; }
    const QColor& colorFor(bool selected) const { return selected ? selectedColor : unselectedColor; }
};

NavigationBarTheme appNavigationBarTheme(const AppPalette& palette, const TextTheme& textTheme, Brightness brightness);

} // namespace ravolin
