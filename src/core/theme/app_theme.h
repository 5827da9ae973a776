#pragma once

#include "core/settings/app_settings.h"
#include "core/theme/app_palette.h"
#include "core/theme/brand_colors.h"
#include "core/theme/chat_colors.h"
#include "core/theme/text_style.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <optional>

class QWidget;

namespace ravolin {

enum class Brightness { light, dark };

// The colour roles that standard controls and painted controls read, derived from
// the palette.
struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor surfaceTint;

    static ColorScheme fromPalette(Brightness brightness, const AppPalette& palette);
    ColorScheme lerp(const ColorScheme& other, double t) const;

    bool operator==(const ColorScheme&) const = default;
};

// Corner radius of filled, outlined and tonal buttons.
inline constexpr qreal kButtonRadius = 13;
// Corner radius of text buttons.
inline constexpr qreal kTextButtonRadius = 10;
// Left and right padding of filled and outlined buttons.
inline constexpr int kButtonHorizontalPadding = 20;
// Smallest width of filled and outlined buttons.
inline constexpr int kButtonMinWidth = 64;
// Smallest side of anything that takes taps.
inline constexpr int kMinTapTarget = 48;
// Corner radius of text fields.
inline constexpr qreal kFieldRadius = 13;
// Inner padding of text fields.
inline constexpr QMargins kFieldPadding{15, 14, 15, 14};
// Width of a focused text field's outline.
inline constexpr qreal kFieldFocusedBorderWidth = 1.5;
// Corner radius of cards.
inline constexpr qreal kCardRadius = 20;
// Corner radius of dialogs.
inline constexpr qreal kDialogRadius = 22;
// Corner radius of snack bars.
inline constexpr qreal kSnackBarRadius = 13;
// Corner radius of the top corners of bottom sheets.
inline constexpr qreal kSheetRadius = 24;
// Corner radius of chips.
inline constexpr qreal kChipRadius = 10;
// Corner radius of segmented buttons.
inline constexpr qreal kSegmentedRadius = 12;

// The app's look for one brightness: colour roles, text styles and the app's colour
// sets. A theme may lack the colour sets (a control that replaces the theme); readers
// then fall back to the built-in sets of its brightness.
class AppTheme {
public:
    AppTheme(Brightness brightness, const AppPalette& palette, const ChatColors& chatColors);

    // A theme of that brightness that carries none of the app's colour sets.
    static AppTheme withoutColorSets(Brightness brightness);

    static const AppTheme& light();
    static const AppTheme& dark();
    // The theme the settings' mode asks for, the platform's brightness deciding "system".
    static const AppTheme& forMode(ThemeMode mode, Brightness platformBrightness);

    // The theme in force at widget: the nearest theme scope's, else the light theme.
    static const AppTheme& of(const QWidget* widget);

    // The theme t of the way from a to b. Colours blend; brightness switches half-way.
    static AppTheme lerp(const AppTheme& a, const AppTheme& b, double t);

    Brightness brightness() const { return m_brightness; }
    bool isDark() const { return m_brightness == Brightness::dark; }
    const ColorScheme& colorScheme() const { return m_colorScheme; }
    const TextTheme& textTheme() const { return TextTheme::app(); }

    const AppPalette* palette() const { return m_palette ? &*m_palette : nullptr; }
    const ChatColors* chatColors() const { return m_chatColors ? &*m_chatColors : nullptr; }
    const BrandColors* brandColors() const { return m_brandColors ? &*m_brandColors : nullptr; }

    // The default page background.
    QColor scaffoldBackground() const { return m_colorScheme.surface; }
    // The font standard controls inherit.
    QFont font() const;
    // The colour roles of Qt's own controls (line edits, scroll areas, menus).
    QPalette toQPalette() const;

    TextStyle appBarTitleStyle() const;
    TextStyle dialogTitleStyle() const;
    TextStyle snackBarContentStyle() const;
    TextStyle buttonLabelStyle() const;

    bool operator==(const AppTheme&) const = default;

private:
    AppTheme() = default;

    Brightness m_brightness = Brightness::light;
    ColorScheme m_colorScheme;
    std::optional<AppPalette> m_palette;
    std::optional<ChatColors> m_chatColors;
    std::optional<BrandColors> m_brandColors;
};

// The brightness the platform's own palette shows.
Brightness platformBrightness();

} // namespace ravolin
