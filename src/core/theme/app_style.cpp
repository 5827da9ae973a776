/*
 * Paints push buttons and line edits from AppPalette and leaves every other control to Qt's Fusion
 * style. A button's variant and a field's error flag live as dynamic properties on the widget: the
 * setters store them and ask for a repaint, and the paint and size code reads them back. The
 * button's panel and its label are drawn in separate calls, and both take their colours from the
 * same function so that they agree. The palette is looked up again at each paint and not cached,
 * so a repaint is enough to pick up another theme.
 */
#include "core/theme/app_style.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace ravolin {

namespace {

// The dynamic properties that carry a button's variant and a field's error state.
constexpr char kVariantProperty[] = "rvButtonVariant";
constexpr char kErrorProperty[] = "rvFieldError";
// Left and right padding of text buttons.
constexpr int kTextButtonPadding = 12;
// Opacity of disabled content and of a disabled button's fill.
constexpr double kDisabledContentOpacity = 0.38;
constexpr double kDisabledFillOpacity = 0.12;
// Opacity of the hover and pressed overlays.
constexpr double kHoverOpacity = 0.08;
constexpr double kPressedOpacity = 0.12;
// Width of a field's outline while it holds an error.
constexpr qreal kErrorBorderWidth = 1.0;

// The content colour serves the label and also, made translucent, the hover and pressed overlays.
// An outline with zero alpha means that no outline is drawn.
struct ButtonColors {
    QColor fill;
    QColor content;
    QColor outline;
};

// The enabled colours are chosen first and then partly replaced for a disabled button. The switch
// has no default, so a new variant needs its own case here, or its colours stay invalid QColors.
ButtonColors colorsOf(ButtonVariant variant, const AppPalette& palette, bool enabled) {
    ButtonColors colors;
    switch (variant) {
    case ButtonVariant::filled:
        colors = {palette.button, palette.onButton, Qt::transparent};
        break;
    case ButtonVariant::tonal:
        colors = {palette.accentSoft, palette.accentStrong, Qt::transparent};
        break;
    case ButtonVariant::outlined:
        colors = {Qt::transparent, palette.accent, palette.border};
        break;
    case ButtonVariant::text:
        colors = {Qt::transparent, palette.accent, Qt::transparent};
        break;
    }
    // Filled and tonal buttons both turn to a faint textPrimary fill, the other two keep none. The
    // outline is left alone, so a disabled outlined button still shows its border.
    if (!enabled) {
        const bool filledKind = variant == ButtonVariant::filled || variant == ButtonVariant::tonal;
        colors.fill = filledKind ? withOpacity(palette.textPrimary, kDisabledFillOpacity) : QColor(Qt::transparent);
        colors.content = withOpacity(palette.textPrimary, kDisabledContentOpacity);
    }
    return colors;
}

qreal radiusOf(ButtonVariant variant) {
    return variant == ButtonVariant::text ? kTextButtonRadius : kButtonRadius;
}

// Qt may ask a style to draw without a widget; the light palette stands in then.
const AppPalette& paletteAt(const QWidget* widget) {
    return widget ? AppPalette::of(widget) : AppPalette::light();
}

} // namespace

// The flat flag is kept in step with the text variant. The explicit update() is needed because a
// dynamic property does not repaint the widget, and a change such as filled to tonal leaves the
// flat flag as it was.
void setButtonVariant(QPushButton* button, ButtonVariant variant) {
    button->setProperty(kVariantProperty, static_cast<int>(variant));
    button->setFlat(variant == ButtonVariant::text);
    button->update();
}

// A stored variant wins over the flat flag. Without one, a flat QPushButton counts as text and
// anything else, null included, as filled. Validity is tested first because a missing property
// would also read as 0, which is the value of filled.
ButtonVariant buttonVariant(const QWidget* button) {
    const QVariant stored = button ? button->property(kVariantProperty) : QVariant();
    if (stored.isValid()) {
        return static_cast<ButtonVariant>(stored.toInt());
    }
    const auto* push = qobject_cast<const QPushButton*>(button);
    return push && push->isFlat() ? ButtonVariant::text : ButtonVariant::filled;
}

void setFieldError(QWidget* field, bool error) {
    field->setProperty(kErrorProperty, error);
    field->update();
}

// QProxyStyle takes ownership of the Fusion style created here.
AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (qobject_cast<QPushButton*>(widget)) {
        // With WA_Hover Qt repaints the button when the mouse enters or leaves; without it the
        // hover overlay could appear or vanish late.
        widget->setAttribute(Qt::WA_Hover);
        widget->setCursor(Qt::PointingHandCursor);
        // WA_SetFont marks a font set explicitly on the widget, which is kept.
        if (!widget->testAttribute(Qt::WA_SetFont)) {
            widget->setFont(TextTheme::app().labelLarge.font());
        }
    }
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    switch (element) {
    // Both are left blank because the field's outline is drawn together with its panel below, and
    // focus shows there as an accent line.
    case PE_FrameFocusRect:
    case PE_FrameLineEdit:
        return;
    case PE_PanelButtonCommand:
        // Other widgets that draw a command button panel keep Fusion's look.
        if (qobject_cast<const QPushButton*>(widget)) {
            const ButtonVariant variant = buttonVariant(widget);
            const bool enabled = option->state & State_Enabled;
            const ButtonColors colors = colorsOf(variant, paletteAt(widget), enabled);
            const qreal radius = radiusOf(variant);
            QPainterPath shape;
            // A 1 px pen is centred on the path, so half a pixel is taken off each side. For a
            // rectangle from 0 to 100 the path runs from 0.5 to 99.5 and the stroke covers exactly
            // 0 to 100.
            shape.addRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(shape, colors.fill);
            // A pressed button usually has the mouse over it too, so pressed is tested first and
            // the two overlays never add up.
            if (enabled && (option->state & State_Sunken)) {
                painter->fillPath(shape, withOpacity(colors.content, kPressedOpacity));
            } else if (enabled && (option->state & State_MouseOver)) {
                painter->fillPath(shape, withOpacity(colors.content, kHoverOpacity));
            }
            if (colors.outline.alpha() > 0) {
                painter->setPen(QPen(colors.outline, 1));
                painter->drawPath(shape);
            }
            painter->restore();
            return;
        }
        break;
    case PE_PanelLineEdit:
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            // The size and contents rectangle code below test lineWidth the same way; the three
            // must agree, or a frameless field would get padding without a box.
            if (frame->lineWidth <= 0) {
                // A frameless field is part of a control that draws its own box.
                return;
            }
            const bool error = widget && widget->property(kErrorProperty).toBool();
            const bool focused = option->state & State_HasFocus;
            const AppPalette& palette = paletteAt(widget);
            // Focus alone decides the width, so a focused field in error gets a 1.5 px danger
            // outline with an inset of 0.75. An idle field draws no outline, but its fill is still
            // inset by 0.5.
            const qreal width = focused ? kFieldFocusedBorderWidth : kErrorBorderWidth;
            // The outline's stroke lies inside the field's rectangle.
            const qreal inset = width / 2;
            QPainterPath shape;
            shape.addRoundedRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset), kFieldRadius, kFieldRadius);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(shape, palette.fieldFill);
            if (error || focused) {
                painter->setPen(QPen(error ? palette.danger : palette.accent, width));
                painter->drawPath(shape);
            }
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    if (element == CE_PushButtonLabel && qobject_cast<const QPushButton*>(widget)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The option is const and belongs to the caller, so the label colour is changed in a
            // copy. The base style then lays out and draws text and icon as usual.
            QStyleOptionButton copy = *button;
            const ButtonColors colors = colorsOf(buttonVariant(widget), paletteAt(widget), option->state & State_Enabled);
            copy.palette.setColor(QPalette::ButtonText, colors.content);
            copy.palette.setColor(QPalette::Disabled, QPalette::ButtonText, colors.content);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// For a label 50 px wide a filled button gets 50 + 40 = 90 and a text button 50 + 24 = 74. For one
// 20 px wide the minimums win: 64 and 48. The height is at least 48 in both cases.
QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                 const QWidget* widget) const {
    switch (type) {
    case CT_PushButton:
        if (qobject_cast<const QPushButton*>(widget)) {
            const bool textButton = buttonVariant(widget) == ButtonVariant::text;
            const int padding = textButton ? kTextButtonPadding : kButtonHorizontalPadding;
            return {std::max(contentsSize.width() + 2 * padding, textButton ? kMinTapTarget : kButtonMinWidth),
                    std::max(contentsSize.height(), kMinTapTarget)};
        }
        break;
    case CT_LineEdit:
        // With 14 px above and below, contents 20 px high give 20 + 28 - 4 = 44 and are raised to
        // 48, while contents 30 px high give 54.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0) {
            return {contentsSize.width() + kFieldPadding.left() + kFieldPadding.right(),
                    std::max(contentsSize.height() + kFieldPadding.top() + kFieldPadding.bottom() - 4, kMinTapTarget)};
        }
        break;
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
}

QRect AppStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const {
    // The left edge moves in by 15 - 2 = 13, and QLineEdit's own 2 px bring the text to 15. The
    // height stays whole, as QLineEdit centres its text vertically by default.
    if (element == SE_LineEditContents) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0) {
            // QLineEdit keeps 2 px of its own inside this rectangle.
            return option->rect.adjusted(kFieldPadding.left() - 2, 0, -(kFieldPadding.right() - 2), 0);
        }
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    // The label stays in place while the button is down; the overlay alone shows the press.
    if (metric == PM_ButtonShiftHorizontal || metric == PM_ButtonShiftVertical) {
        return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void installAppStyle() {
    // The check keeps a second call from replacing the style and polishing all widgets again.
    // QApplication owns the style it is given.
    if (!qobject_cast<AppStyle*>(QApplication::style())) {
        QApplication::setStyle(new AppStyle);
    }
}

} // namespace ravolin
