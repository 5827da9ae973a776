#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointF>
#include <QString>

class QWidget;

namespace ravolin {

// One shadow cast by a box: colour, offset, blur radius and spread, in logical pixels.
struct BoxShadow {
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;
    qreal spreadRadius = 0;

    // The shadow t of the way to other; a missing end counts as the shadow faded out.
    static BoxShadow lerp(const BoxShadow* a, const BoxShadow* b, double t);
    // Colour opacity, offset, blur and spread scaled by factor.
    BoxShadow scaled(double factor) const;

    bool operator==(const BoxShadow&) const = default;
};

// How a composer-style text field looks: the chat room's message field and the
// fields that copy it.
struct InputDecoration {
    QColor fill;
    QString hint;
    QColor hintColor;
    int hintMaxLines = 1;
    QMargins contentPadding;
    qreal cornerRadius = 0;
    qreal borderWidth = 0;
    QColor border;
    QColor focusedBorder;
    int minHeight = 0;
    bool dense = true;
    // Shown at the end of the field; owned by the caller.
    QWidget* suffix = nullptr;
};

// The colours of the chat screens: bubbles, the chat area and the message field.
struct ChatColors {
    QColor background;
    QColor ownBubble;
    QColor ownText;
    QColor ownMeta;
    QColor otherBubble;
    QColor otherText;
    QColor otherMeta;
    QList<BoxShadow> ownShadow;
    QList<BoxShadow> otherShadow;
    QColor inputFill;
    QColor inputBorder;
    QColor inputFocusedBorder;
    QColor inputHint;

    static const ChatColors& light();
    static const ChatColors& dark();

    // The chat colours of the theme in force at widget, else the built-in set of its brightness.
    static const ChatColors& of(const QWidget* widget);

    static InputDecoration inputDecoration(const ChatColors& colors, const QString& hint, QWidget* suffix = nullptr);

    // The set t of the way to other (none: this set); shadows blend one by one.
    ChatColors lerp(const ChatColors* other, double t) const;

    bool operator==(const ChatColors&) const = default;
};

} // namespace ravolin
