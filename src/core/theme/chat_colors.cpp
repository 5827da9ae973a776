/*
 * Supplies the chat screens' colours and shadows for light and dark, finds the set for a widget,
 * and blends two sets while a theme changes. Plain colours blend one by one, and shadow lists are
 * paired by index, with a missing partner treated as a faded shadow. The message field's look is
 * put together from the same set.
 */
#include "core/theme/chat_colors.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"

#include <algorithm>

namespace ravolin {

namespace {

// t is not clamped, so values outside 0 to 1 overshoot the ends.
qreal lerpReal(qreal a, qreal b, double t) {
    return a + (b - a) * t;
}

// The longer list sets the length. With one shadow in a and two in b, the first pair blends and
// the second shadow grows in from nothing.
QList<BoxShadow> lerpShadows(const QList<BoxShadow>& a, const QList<BoxShadow>& b, double t) {
    QList<BoxShadow> result;
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        result.append(BoxShadow::lerp(i < a.size() ? &a[i] : nullptr, i < b.size() ? &b[i] : nullptr, t));
    }
    return result;
}

} // namespace

BoxShadow BoxShadow::lerp(const BoxShadow* a, const BoxShadow* b, double t) {
    if (!a && !b) {
        return {};
    }
    // A shadow with no start is scaled by t: one with offset (0, 7) and blur 20 has offset (0,
    // 1.75) and blur 5 at t = 0.25. One with no end is scaled by 1 - t and is gone at t = 1.
    if (!a) {
        return b->scaled(t);
    }
    if (!b) {
        return a->scaled(1.0 - t);
    }
    return {lerpColor(a->color, b->color, t),
            QPointF(lerpReal(a->offset.x(), b->offset.x(), t), lerpReal(a->offset.y(), b->offset.y(), t)),
            lerpReal(a->blurRadius, b->blurRadius, t), lerpReal(a->spreadRadius, b->spreadRadius, t)};
}

BoxShadow BoxShadow::scaled(double factor) const {
    return {withOpacity(color, color.alphaF() * factor), offset * factor, blurRadius * factor, spreadRadius * factor};
}

const ChatColors& ChatColors::light() {
    static const ChatColors colors{
        .background = rgb(0xFAFAFD),
        .ownBubble = rgb(0x6869B6),
        .ownText = rgb(0xFFFFFF),
        .ownMeta = rgb(0xFFFFFF),
        .otherBubble = rgb(0xFFFFFF),
        .otherText = rgb(0x202026),
        .otherMeta = rgb(0x6F6F7B),
        .ownShadow = {{argb(0x2E5354A0), QPointF(0, 7), 20, 0}},
        .otherShadow = {{argb(0x0F2C2B43), QPointF(0, 4), 18, 0}},
        .inputFill = rgb(0xFAFAFD),
        .inputBorder = rgb(0xE8E7EC),
        .inputFocusedBorder = rgb(0xC9C8E8),
        .inputHint = rgb(0x6F6F7B),
    };
    return colors;
}

// The own bubble and its text match the light set. The shadows also have the same number, offsets
// and blur there, so a blend between the two sets changes only their colour.
const ChatColors& ChatColors::dark() {
    static const ChatColors colors{
        .background = rgb(0x1B1B21),
        .ownBubble = rgb(0x6869B6),
        .ownText = rgb(0xFFFFFF),
        .ownMeta = rgb(0xFFFFFF),
        .otherBubble = rgb(0x202027),
        .otherText = rgb(0xF2F2F6),
        .otherMeta = rgb(0xAAA9B6),
        .ownShadow = {{argb(0x40000000), QPointF(0, 7), 20, 0}},
        .otherShadow = {{argb(0x33000000), QPointF(0, 4), 18, 0}},
        .inputFill = rgb(0x1B1B21),
        .inputBorder = rgb(0x363642),
        .inputFocusedBorder = rgb(0x545475),
        .inputHint = rgb(0xAAA9B6),
    };
    return colors;
}

const ChatColors& ChatColors::of(const QWidget* widget) {
    const AppTheme& theme = AppTheme::of(widget);
    if (const ChatColors* colors = theme.chatColors()) {
        return *colors;
    }
    // Unlike the brand colours, the fallback depends on the theme's brightness.
    return theme.brightness() == Brightness::dark ? dark() : light();
}

// The colours are copied into the result, so a decoration made before a theme change keeps the old
// ones and must be built again.
InputDecoration ChatColors::inputDecoration(const ChatColors& colors, const QString& hint, QWidget* suffix) {
    return InputDecoration{
        .fill = colors.inputFill,
        .hint = hint,
        .hintColor = colors.inputHint,
        .hintMaxLines = 1,
        .contentPadding = QMargins(15, 12, 8, 12),
        .cornerRadius = 14,
        .borderWidth = 1,
        .border = colors.inputBorder,
        .focusedBorder = colors.inputFocusedBorder,
        .minHeight = 43,
        .dense = true,
        .suffix = suffix,
    };
}

ChatColors ChatColors::lerp(const ChatColors* other, double t) const {
    if (!other) {
        return *this;
    }
    // Handles the plain colours only; the two shadow lists need lerpShadows because their lengths
    // may differ.
    const auto mix = [&](QColor ChatColors::*field) { return lerpColor(this->*field, other->*field, t); };
    return ChatColors{
        .background = mix(&ChatColors::background),
        .ownBubble = mix(&ChatColors::ownBubble),
        .ownText = mix(&ChatColors::ownText),
        .ownMeta = mix(&ChatColors::ownMeta),
        .otherBubble = mix(&ChatColors::otherBubble),
        .otherText = mix(&ChatColors::otherText),
        .otherMeta = mix(&ChatColors::otherMeta),
        .ownShadow = lerpShadows(ownShadow, other->ownShadow, t),
        .otherShadow = lerpShadows(otherShadow, other->otherShadow, t),
        .inputFill = mix(&ChatColors::inputFill),
        .inputBorder = mix(&ChatColors::inputBorder),
        .inputFocusedBorder = mix(&ChatColors::inputFocusedBorder),
        .inputHint = mix(&ChatColors::inputHint),
    };
}

} // namespace ravolin
