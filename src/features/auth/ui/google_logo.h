#pragma once

#include <QWidget>

class QPainter;

namespace ravolin {

// Paints Google's four-colour "G" from its published 48 × 48 path, scaled to box: red,
// blue, yellow and green pieces, in that order.
class GoogleLogoPainter {
public:
    void paint(QPainter& painter, const QRectF& box) const;
    // The mark never changes, so a new painter never asks for a repaint.
    bool shouldRepaint(const GoogleLogoPainter&) const { return false; }
};

// The Google mark in an 18 × 18 box, hidden from assistive technology.
class GoogleLogo final : public QWidget {
    Q_OBJECT
public:
    explicit GoogleLogo(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ravolin
