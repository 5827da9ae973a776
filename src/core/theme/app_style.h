#pragma once

#include <QProxyStyle>

class QPushButton;

namespace ravolin {

// The looks of push buttons: filled (the default), tonal, outlined, and text (also
// any flat button).
enum class ButtonVariant { filled, tonal, outlined, text };

void setButtonVariant(QPushButton* button, ButtonVariant variant);
ButtonVariant buttonVariant(const QWidget* button);

// Marks a text field as holding an error: its outline turns to the danger colour.
void setFieldError(QWidget* field, bool error);

// Draws Qt's own controls the app's way, from the palette in force at each widget, so
// that they follow a theme change: rounded filled buttons, filled text fields without
// a line that show an accent outline when focused, no dotted focus frames.
class AppStyle final : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
};

// Makes AppStyle the application's style (once; later calls do nothing).
void installAppStyle();

} // namespace ravolin
