#pragma once

#include <QFont>
#include <QStringList>
#include <optional>

namespace ravolin {

// The app's font families: Manrope, and Roboto for what Manrope has no glyph for.
const QStringList& appFontFamilies();

// A text style in logical pixels: size, weight, letter spacing and an optional line
// height as a multiple of the size.
struct TextStyle {
    TextStyle(int size = 14, QFont::Weight fontWeight = QFont::Normal, qreal spacing = 0,
              std::optional<qreal> lineHeight = std::nullopt)
        : pixelSize(size), weight(fontWeight), letterSpacing(spacing), height(lineHeight) {}

    int pixelSize = 14;
    QFont::Weight weight = QFont::Normal;
    qreal letterSpacing = 0;
    std::optional<qreal> height;

    // The style's font in the app's families.
    QFont font() const;

    TextStyle withSize(int size) const;
    TextStyle withWeight(QFont::Weight value) const;
    TextStyle withLetterSpacing(qreal spacing) const;
    TextStyle withHeight(qreal multiple) const;

    bool operator==(const TextStyle&) const = default;
};

// The scale of named text styles the screens pick from.
struct TextTheme {
    TextStyle displayLarge;
    TextStyle displayMedium;
    TextStyle displaySmall;
    TextStyle headlineLarge;
    TextStyle headlineMedium;
    TextStyle headlineSmall;
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle titleSmall;
    TextStyle bodyLarge;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelLarge;
    TextStyle labelMedium;
    TextStyle labelSmall;

    // The standard scale with the app's weights: display and headline 800, titles and
    // the large label 700, the other labels 600, body text as it is.
    static const TextTheme& app();

    bool operator==(const TextTheme&) const = default;
};

// Titles in the primary text colour inside person rows and settings lists.
TextStyle sectionLabelStyle();

} // namespace ravolin
