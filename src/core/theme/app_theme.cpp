/*
 * Derives colour roles from a palette, bundles them with the app's colour sets into themes, and
 * picks or blends those themes. A widget's theme comes from the nearest ThemeScope, and without
 * one the light theme applies. Blending goes down level by level: the theme blends its scheme and
 * its optional sets, and these blend their single colours, while brightness jumps at the half-way
 * point. For Qt's own controls the theme is translated into a QPalette, with the built-in palette
 * filling in when the theme carries none.
 */
#include "core/theme/app_theme.h"

#include "core/theme/color_math.h"
#include "core/theme/theme_scope.h"

#include <QGuiApplication>
#include <array>

namespace ravolin {

namespace {

// Every colour role, for blending schemes role by role.
constexpr std::array kSchemeColors{
    &ColorScheme::primary,
    &ColorScheme::onPrimary,
    &ColorScheme::primaryContainer,
    &ColorScheme::onPrimaryContainer,
    &ColorScheme::secondary,
    &ColorScheme::onSecondary,
    &ColorScheme::secondaryContainer,
    &ColorScheme::onSecondaryContainer,
    &ColorScheme::tertiary,
    &ColorScheme::onTertiary,
    &ColorScheme::tertiaryContainer,
    &ColorScheme::onTertiaryContainer,
    &ColorScheme::error,
    &ColorScheme::onError,
    &ColorScheme::surface,
    &ColorScheme::onSurface,
    &ColorScheme::surfaceContainerLowest,
    &ColorScheme::surfaceContainerLow,
    &ColorScheme::surfaceContainer,
    &ColorScheme::surfaceContainerHigh,
    &ColorScheme::surfaceContainerHighest,
    &ColorScheme::onSurfaceVariant,
    &ColorScheme::outline,
    &ColorScheme::outlineVariant,
    &ColorScheme::shadow,
    &ColorScheme::inverseSurface,
    &ColorScheme::onInverseSurface,
    &ColorScheme::inversePrimary,
    &ColorScheme::surfaceTint,
};

// Opacity of disabled text in Qt's own controls.
constexpr double kDisabledTextOpacity = 0.38;

// Stands in wherever a theme has no palette of its own, so that such a theme still yields real
// colours.
const AppPalette& builtInPalette(Brightness brightness) {
    return brightness == Brightness::dark ? AppPalette::dark() : AppPalette::light();
}

// Without a, there is nothing to blend from, so the result switches from a to b at the half: at t
// = 0.3 it is empty, at t = 0.5 it is b. Without b, the set in a gets a null pointer, which the
// chat and brand sets answer by returning themselves unchanged.
template <typename T>
std::optional<T> lerpOptional(const std::optional<T>& a, const std::optional<T>& b, double t) {
    if (!a) {
        return t < 0.5 ? a : b;
    }
    return a->lerp(b ? &*b : nullptr, t);
}

} // namespace

// Many roles share one palette colour: the three lowest surfaces are all the plain surface, and
// the three above them are the field fill. The palette's border goes to outlineVariant, while
// outline takes the stronger secondary text colour. Brightness itself decides just onTertiary and
// inversePrimary; the rest follows from the palette passed in.
ColorScheme ColorScheme::fromPalette(Brightness brightness, const AppPalette& p) {
    const bool dark = brightness == Brightness::dark;
    // Designated initializers must keep the order of the struct's declaration. A role left out
    // here would compile but hold an invalid QColor.
    return ColorScheme{
        .brightness = brightness,
        .primary = p.accent,
        .onPrimary = p.onAccent,
        .primaryContainer = p.accentSoft,
        .onPrimaryContainer = p.accentStrong,
        .secondary = p.accentStrong,
        .onSecondary = p.surface,
        .secondaryContainer = p.accentSoft,
        .onSecondaryContainer = p.accentStrong,
        .tertiary = p.success,
        .onTertiary = dark ? p.background : p.textPrimary,
        .tertiaryContainer = p.successSoft,
        .onTertiaryContainer = p.textPrimary,
        .error = p.danger,
        .onError = p.onDanger,
        .surface = p.surface,
        .onSurface = p.textPrimary,
        .surfaceContainerLowest = p.surface,
        .surfaceContainerLow = p.surface,
        .surfaceContainer = p.fieldFill,
        .surfaceContainerHigh = p.fieldFill,
        .surfaceContainerHighest = p.fieldFill,
        .onSurfaceVariant = p.textSecondary,
        .outline = p.textSecondary,
        .outlineVariant = p.border,
        .shadow = p.shadow,
        .inverseSurface = p.textPrimary,
        .onInverseSurface = p.surface,
        .inversePrimary = dark ? rgb(0x5354A0) : rgb(0xB4B5F5),
        .surfaceTint = Qt::transparent,
    };
}

ColorScheme ColorScheme::lerp(const ColorScheme& other, double t) const {
    // Starting from a copy means that a role absent from kSchemeColors would keep this scheme's
    // colour at every t. A new colour role must therefore be added to that array as well.
    ColorScheme result = *this;
    // Brightness has no in-between value; from t = 0.5 on it is the other scheme's.
    result.brightness = t < 0.5 ? brightness : other.brightness;
    for (auto field : kSchemeColors) {
        result.*field = lerpColor(this->*field, other.*field, t);
    }
    return result;
}

// The brand colours are not a parameter because they are the same under both brightnesses.
AppTheme::AppTheme(Brightness brightness, const AppPalette& palette, const ChatColors& chatColors)
    : m_brightness(brightness),
      m_colorScheme(ColorScheme::fromPalette(brightness, palette)),
      m_palette(palette),
      m_chatColors(chatColors),
      m_brandColors(BrandColors::builtIn()) {}

// The private default constructor leaves the three optional sets empty, so palette(), chatColors()
// and brandColors() return null. The colour scheme is still filled from the built-in palette,
// which keeps scaffoldBackground() and the other roles usable.
AppTheme AppTheme::withoutColorSets(Brightness brightness) {
    AppTheme theme;
    theme.m_brightness = brightness;
    theme.m_colorScheme = ColorScheme::fromPalette(brightness, builtInPalette(brightness));
    return theme;
}

// Built on the first call and kept until the program ends, so the reference may be held. The same
// goes for dark().
const AppTheme& AppTheme::light() {
    static const AppTheme theme(Brightness::light, AppPalette::light(), ChatColors::light());
    return theme;
}

const AppTheme& AppTheme::dark() {
    static const AppTheme theme(Brightness::dark, AppPalette::dark(), ChatColors::dark());
    return theme;
}

const AppTheme& AppTheme::forMode(ThemeMode mode, Brightness platformBrightness) {
    switch (mode) {
    case ThemeMode::light: return light();
    case ThemeMode::dark: return dark();
    // Leaves the switch so that the platform's brightness decides below; the other two modes
    // ignore it.
    case ThemeMode::system: break;
    }
    return platformBrightness == Brightness::dark ? dark() : light();
}

const AppTheme& AppTheme::of(const QWidget* widget) {
    if (const ThemeScope* scope = ThemeScope::find(widget)) {
        return scope->theme();
    }
    // Outside any scope the answer is light even when the platform is dark.
    return light();
}

// From light to dark at t = 0.25 the result still reports light, with colours a quarter of the way
// to dark. At t = 0.5 it already reports dark, so code that branches on brightness switches in the
// middle of the blend.
AppTheme AppTheme::lerp(const AppTheme& a, const AppTheme& b, double t) {
    AppTheme result;
    result.m_brightness = t < 0.5 ? a.m_brightness : b.m_brightness;
    result.m_colorScheme = a.m_colorScheme.lerp(b.m_colorScheme, t);
    result.m_palette = lerpOptional(a.m_palette, b.m_palette, t);
    result.m_chatColors = lerpOptional(a.m_chatColors, b.m_chatColors, t);
    result.m_brandColors = lerpOptional(a.m_brandColors, b.m_brandColors, t);
    return result;
}

QFont AppTheme::font() const {
    return textTheme().bodyMedium.font();
}

QPalette AppTheme::toQPalette() const {
    // Binds to the theme's own palette or to the built-in one without copying either.
    const AppPalette& p = m_palette ? *m_palette : builtInPalette(m_brightness);
    QPalette result;
    // QPalette::All writes the active, inactive and disabled groups at once, so the fading of
    // disabled text has to come after these calls or it would be overwritten.
    const auto set = [&](QPalette::ColorRole role, const QColor& color) {
        result.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, scaffoldBackground());
    set(QPalette::WindowText, p.textPrimary);
    set(QPalette::Base, p.fieldFill);
    set(QPalette::AlternateBase, p.background);
    set(QPalette::Text, p.textPrimary);
    set(QPalette::PlaceholderText, p.textSecondary);
    set(QPalette::Button, p.fieldFill);
    set(QPalette::ButtonText, p.textPrimary);
    set(QPalette::BrightText, p.danger);
    set(QPalette::Highlight, p.accent);
    set(QPalette::HighlightedText, p.onAccent);
    set(QPalette::Link, p.accent);
    set(QPalette::LinkVisited, p.accentStrong);
    set(QPalette::ToolTipBase, p.textPrimary);
    set(QPalette::ToolTipText, p.surface);
    set(QPalette::Light, p.surface);
    set(QPalette::Midlight, p.fieldFill);
    set(QPalette::Mid, p.border);
    set(QPalette::Dark, p.textSecondary);
    set(QPalette::Shadow, p.shadow);
    // The faded colour is computed from the active group, which holds the full colour. On a
    // QPushButton AppStyle puts its own label colour over ButtonText.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        result.setColor(QPalette::Disabled, role, withOpacity(result.color(QPalette::Active, role), kDisabledTextOpacity));
    }
    return result;
}

// Each step returns a changed style, so the shared titleLarge stays as it is for other readers.
TextStyle AppTheme::appBarTitleStyle() const {
    return textTheme().titleLarge.withSize(17).withWeight(QFont::ExtraBold).withLetterSpacing(-0.4);
}

TextStyle AppTheme::dialogTitleStyle() const {
    return textTheme().titleLarge.withSize(18).withWeight(QFont::ExtraBold).withLetterSpacing(-0.3);
}

TextStyle AppTheme::snackBarContentStyle() const {
    return textTheme().bodyMedium.withWeight(QFont::DemiBold);
}

// The same style whose font AppStyle gives to push buttons when it polishes them.
TextStyle AppTheme::buttonLabelStyle() const {
    return textTheme().labelLarge;
}

// Lightness runs from 0 to 255, so 127 counts as dark and 128 as light. The value comes from the
// application's current palette: once the program has set a palette of its own, the answer
// describes that one.
Brightness platformBrightness() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

} // namespace ravolin
