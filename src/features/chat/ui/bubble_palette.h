#pragma once

#include <QColor>
#include <QList>

namespace ravolin {

struct AppPalette;
struct BoxShadow;
struct ChatColors;
struct ColorScheme;

// The colours of one message bubble, handed to what it holds (quote, tiles, voice view).
struct BubblePalette {
    // Message and quote text.
    QColor text;
    // Time, status icon, upload wait, "Message deleted".
    QColor meta;
    // Sender name, quote bar, icons.
    QColor accent;
    // Fill of quotes and file tiles.
    QColor inset;
    // Secondary marks of voice bubbles.
    QColor soft;
    // Emphasis of voice bubbles.
    QColor strong;

    static BubblePalette others(const ChatColors& chat, const AppPalette& palette);
    static BubblePalette own(const ChatColors& chat);
    static BubblePalette highlighted(const ColorScheme& scheme);

    bool operator==(const BubblePalette&) const = default;
};

// What a bubble is painted with: its palette, fill and shadows.
struct BubbleLook {
    BubblePalette palette;
    QColor fill;
    QList<BoxShadow> shadows;

    // The look of a bubble: highlighted wins over mine.
    static BubbleLook of(bool mine, bool highlighted, const ChatColors& chat, const AppPalette& palette,
                         const ColorScheme& scheme);
    // The look t of the way from a to b (the highlight comes and goes in steps).
    static BubbleLook lerp(const BubbleLook& a, const BubbleLook& b, double t);
};

} // namespace ravolin
