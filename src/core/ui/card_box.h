#pragma once

#include "core/ui/tap_target.h"

#include <QMargins>

namespace ravolin {

// A surface-coloured card with a 1 px border, rounded corners and a soft shadow,
// holding one child inside the given padding. With a tap action the whole card shows
// the pressed state and calls it.
class CardBox final : public TapTarget {
    Q_OBJECT
public:
    CardBox(QWidget* child, const QMargins& padding, qreal cornerRadius, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    void setChild(QWidget* child);
    qreal cornerRadius() const { return m_cornerRadius; }
    // The card's own shape inside the widget (room is kept below it for the shadow).
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child = nullptr;
    qreal m_cornerRadius;
};

} // namespace ravolin
