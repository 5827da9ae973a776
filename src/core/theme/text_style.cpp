/*
 * Holds the app's type scale and turns a style into a QFont. The with... methods change a copy, so
 * styles can be derived from the shared TextTheme without altering it.
 */
#include "core/theme/text_style.h"

namespace ravolin {

const QStringList& appFontFamilies() {
    static const QStringList families{QStringLiteral("Manrope"), QStringLiteral("Roboto")};
    return families;
}

// The line height is left out, as QFont has no such property; code that lays out lines has to read
// height from the style.
QFont TextStyle::font() const {
    QFont font;
    font.setFamilies(appFontFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    if (letterSpacing != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return font;
}

TextStyle TextStyle::withSize(int size) const {
    TextStyle copy = *this;
    copy.pixelSize = size;
    return copy;
}

TextStyle TextStyle::withWeight(QFont::Weight value) const {
    TextStyle copy = *this;
    copy.weight = value;
    return copy;
}

TextStyle TextStyle::withLetterSpacing(qreal spacing) const {
    TextStyle copy = *this;
    copy.letterSpacing = spacing;
    return copy;
}

TextStyle TextStyle::withHeight(qreal multiple) const {
    TextStyle copy = *this;
    copy.height = multiple;
    return copy;
}

const TextTheme& TextTheme::app() {
    // Line heights are written as pixels over size: 64.0 / 57 is about 1.12, which times 57 gives
    // 64-pixel lines. The .0 matters, since 64 / 57 in integers would be 1.
    static const TextTheme theme{
        .displayLarge = {57, QFont::ExtraBold, -0.25, 64.0 / 57},
        .displayMedium = {45, QFont::ExtraBold, 0, 52.0 / 45},
        .displaySmall = {36, QFont::ExtraBold, 0, 44.0 / 36},
        .headlineLarge = {32, QFont::ExtraBold, 0, 40.0 / 32},
        .headlineMedium = {28, QFont::ExtraBold, 0, 36.0 / 28},
        .headlineSmall = {24, QFont::ExtraBold, 0, 32.0 / 24},
        .titleLarge = {22, QFont::Bold, 0, 28.0 / 22},
        .titleMedium = {16, QFont::Bold, 0.15, 24.0 / 16},
        .titleSmall = {14, QFont::Bold, 0.1, 20.0 / 14},
        .bodyLarge = {16, QFont::Normal, 0.5, 24.0 / 16},
        .bodyMedium = {14, QFont::Normal, 0.25, 20.0 / 14},
        .bodySmall = {12, QFont::Normal, 0.4, 16.0 / 12},
        .labelLarge = {14, QFont::Bold, 0.1, 20.0 / 14},
        .labelMedium = {12, QFont::DemiBold, 0.5, 16.0 / 12},
        .labelSmall = {11, QFont::DemiBold, 0.5, 16.0 / 11},
    };
    return theme;
}

TextStyle sectionLabelStyle() {
    // Spacing and height multiple stay those of bodyMedium, so lines shrink with the size: 20 / 14
    // of 13 is about 18.6 pixels.
    return TextTheme::app().bodyMedium.withWeight(QFont::Bold).withSize(13);
}

} // namespace ravolin
