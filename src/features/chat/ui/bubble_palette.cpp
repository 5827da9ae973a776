/*
 * Picks the colours, fill and shadows of a message bubble and blends two such looks.
 * BubbleLook::of chooses one of three palettes. The inset and soft colours of a palette are mixed
 * in advance with the fill of the same bubble, so a palette belongs with that fill.
 * BubbleLook::lerp mixes two finished looks part by part and needs no theme.
 */
#include "features/chat/ui/bubble_palette.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/chat_colors.h"
#include "core/theme/color_math.h"

#include <algorithm>

namespace ravolin {

namespace {

// color at opacity laid over an opaque background.
QColor over(const QColor& color, double opacity, const QColor& background) {
    // The colour's own alpha goes into the mixing amount and is then set to 1, so that it does not
    // count twice: a colour of alpha 0.5 at opacity 0.5 moves the background a quarter of the way.
    return lerpColor(background, withOpacity(color, 1.0), opacity * color.alphaF());
}

// How far the highlight fill lies from the scheme's surface towards its primary colour.
constexpr double kHighlightTint = 0.16;

QColor highlightFill(const ColorScheme& scheme) {
    return lerpColor(scheme.surface, scheme.primary, kHighlightTint);
}

} // namespace

BubblePalette BubblePalette::others(const ChatColors& chat, const AppPalette& palette) {
    return BubblePalette{
        .text = chat.otherText,
        .meta = chat.otherMeta,
        .accent = palette.accent,
        .inset = over(chat.otherText, 0.04, chat.otherBubble),
        .soft = over(palette.accent, 0.78, chat.otherBubble),
        .strong = palette.accentStrong,
    };
}

// Black at 0x26 / 255 (about 15%) and at 0xB8 / 255 (about 72%) darkens the bubble's own fill,
// whatever its colour is.
BubblePalette BubblePalette::own(const ChatColors& chat) {
    return BubblePalette{
        .text = chat.ownText,
        .meta = chat.ownMeta,
        .accent = chat.ownText,
        .inset = over(QColor(0, 0, 0), 0x26 / 255.0, chat.ownBubble),
        .soft = over(QColor(0, 0, 0), 0xB8 / 255.0, chat.ownBubble),
        .strong = chat.ownText,
    };
}

BubblePalette BubblePalette::highlighted(const ColorScheme& scheme) {
    const QColor fill = highlightFill(scheme);
    return BubblePalette{
        .text = scheme.onSurface,
        .meta = scheme.onSurfaceVariant,
        .accent = scheme.primary,
        .inset = over(scheme.onSurface, 0.06, fill),
        .soft = over(scheme.primary, 0.78, fill),
        .strong = scheme.primary,
    };
}

BubbleLook BubbleLook::of(bool mine, bool highlighted, const ChatColors& chat, const AppPalette& palette,
                          const ColorScheme& scheme) {
    // Chosen by sender alone, so a highlight changes the colours and keeps the shadows.
    const QList<BoxShadow>& shadows = mine ? chat.ownShadow : chat.otherShadow;
    if (highlighted) {
        return {BubblePalette::highlighted(scheme), highlightFill(scheme), shadows};
    }
    return mine ? BubbleLook{BubblePalette::own(chat), chat.ownBubble, shadows}
                : BubbleLook{BubblePalette::others(chat, palette), chat.otherBubble, shadows};
}

BubbleLook BubbleLook::lerp(const BubbleLook& a, const BubbleLook& b, double t) {
    const auto mix = [t](const QColor& x, const QColor& y) { return lerpColor(x, y, t); };
    // Filled by position: the order must follow the fields, and as they are all QColor the
    // compiler would not notice a swap.
    BubbleLook result{
        BubblePalette{mix(a.palette.text, b.palette.text), mix(a.palette.meta, b.palette.meta),
                      mix(a.palette.accent, b.palette.accent), mix(a.palette.inset, b.palette.inset),
                      mix(a.palette.soft, b.palette.soft), mix(a.palette.strong, b.palette.strong)},
        mix(a.fill, b.fill),
        {}};
    // Shadows are paired by position. With 1 and 3 of them the result has 3, and the shorter list
    // passes null for the last two.
    const qsizetype count = std::max(a.shadows.size(), b.shadows.size());
    for (qsizetype i = 0; i < count; ++i) {
        result.shadows.append(
            BoxShadow::lerp(i < a.shadows.size() ? &a.shadows[i] : nullptr, i < b.shadows.size() ? &b.shadows[i] : nullptr, t));
    }
    return result;
}

} // namespace ravolin
