#pragma once

#include <QCoroTask>
#include <functional>

class QWidget;

namespace ravolin {

// Runs action and tells its failure in the snack bar of context's window, in the texts in
// force at context when it started: also after context went, while the window is there.
// A cancelled action tells nothing. True when the action succeeded.
QCoro::Task<bool> runTellingFailure(QWidget* context, std::function<QCoro::Task<>()> action);

} // namespace ravolin
