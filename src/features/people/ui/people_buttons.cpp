/*
 * Builds push buttons with an optional icon and repaints that icon on demand. peopleButton stores
 * the icon's kind in a property of the button itself, and refreshButtonIcon reads it back, so a
 * repaint needs nothing but the button.
 */
#include "features/people/ui/people_buttons.h"

#include "core/theme/app_palette.h"

#include <QPainter>
#include <QPixmap>

namespace ravolin {

namespace {

// The icon's side in a button.
constexpr int kIconSize = 18;
// The property that keeps a button's icon kind.
constexpr const char* kIconProperty = "peopleButtonIcon";

QColor iconColour(const QPushButton* button) {
    const AppPalette& palette = AppPalette::of(button);
    switch (buttonVariant(button)) {
    case ButtonVariant::filled:
        return palette.onButton;
    case ButtonVariant::tonal:
        return palette.accentStrong;
    case ButtonVariant::outlined:
    case ButtonVariant::text:
        return palette.accent;
    }
    return palette.accent;
}

} // namespace

QPushButton* peopleButton(ButtonVariant variant, const QString& key, std::optional<AppIcon> icon, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    // Set before the icon is drawn, because iconColour picks the colour by the variant.
    setButtonVariant(button, variant);
    if (icon) {
        button->setProperty(kIconProperty, static_cast<int>(*icon));
        refreshButtonIcon(button);
    }
    return button;
}

void refreshButtonIcon(QPushButton* button) {
    const QVariant kind = button->property(kIconProperty);
    // A button made without an icon lacks the property and stays as it is.
    if (!kind.isValid()) {
        return;
    }
    const qreal scale = button->devicePixelRatioF();
    // At a pixel ratio of 2 the image has 36 by 36 pixels but still measures 18 by 18 for the
    // painter.
    QPixmap image(QSize(kIconSize, kIconSize) * scale);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintAppIcon(painter, static_cast<AppIcon>(kind.toInt()), QRectF(0, 0, kIconSize, kIconSize), iconColour(button));
    painter.end();
    button->setIcon(QIcon(image));
    button->setIconSize(QSize(kIconSize, kIconSize));
}

} // namespace ravolin
