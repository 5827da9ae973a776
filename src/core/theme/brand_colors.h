#pragma once

#include <QColor>

class QWidget;

namespace ravolin {

// The colours of the call screens, the same under both brightnesses.
struct BrandColors {
    QColor callBackground;
    QColor callGlow;
    QColor callText;
    QColor callTextMuted;
    QColor callFaint;
    QColor controlFill;
    QColor controlBorder;
    QColor controlActiveFill;
    QColor controlActiveIcon;
    QColor declineFill;
    QColor onDecline;
    QColor acceptFill;
    QColor onAccept;

    static const BrandColors& builtIn();

    // The brand colours of the theme in force at widget, else the built-in set.
    static const BrandColors& of(const QWidget* widget);

    // The set t of the way to other (none: this set).
    BrandColors lerp(const BrandColors* other, double t) const;

    bool operator==(const BrandColors&) const = default;
};

} // namespace ravolin
