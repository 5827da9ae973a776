#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>
#include <optional>

class QPainter;

namespace ravolin {

// The app's circular progress indicator: an arc in the accent colour (or a colour of
// the caller's) that turns while the widget shows.
// Paints the spinner's arc inside box, turned by angle degrees; for views that paint
// their own content rather than hold a spinner widget.
void paintSpinnerArc(QPainter& painter, const QRectF& box, const QColor& color, int angle);

class ProgressSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(QWidget* parent = nullptr, int diameter = 36);

    // A colour outside the palette (on a filled button); none: the accent.
    void setColor(std::optional<QColor> color);
    QColor currentColor() const;
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    std::optional<QColor> m_color;
    QTimer m_ticker;
};

} // namespace ravolin
