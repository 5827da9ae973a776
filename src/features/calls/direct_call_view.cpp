/*
 * Turns controller changes and text changes into rebuild requests for the call views built on this
 * base.
 */
#include "features/calls/direct_call_view.h"

#include "core/l10n/localizations_scope.h"
#include "features/calls/call_controller.h"

namespace ravolin {

DirectCallView::DirectCallView(std::shared_ptr<CallController> controller, QWidget* parent)
    : ConsumerWidget(parent), m_controller(std::move(controller)) {
    m_changes = connect(m_controller.get(), &CallController::changed, this, [this] { requestRebuild(); });
}

DirectCallView::~DirectCallView() {
    // Cut before the members go, so releasing the controller can't call into this view.
    QObject::disconnect(m_changes);
}

bool DirectCallView::event(QEvent* event) {
    if (needsTexts(this, event)) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

} // namespace ravolin
