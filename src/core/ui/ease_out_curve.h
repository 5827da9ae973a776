#pragma once

#include <QEasingCurve>

namespace ravolin {

// The app's ease-out curve, cubic (0, 0, 0.58, 1): fades and changes of selection.
const QEasingCurve& easeOutCurve();

} // namespace ravolin
