/*
 * Builds the curve on the first call and returns the same shared instance from then on.
 */
#include "core/ui/ease_out_curve.h"

#include <QPointF>

namespace ravolin {

const QEasingCurve& easeOutCurve() {
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve;
}

} // namespace ravolin
