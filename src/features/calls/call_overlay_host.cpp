#include "features/calls/call_overlay_host.h"

#include "features/auth/data/session_controller.h"

namespace ravolin {

CallOverlayHost::CallOverlayHost(AppRouter& router, QWidget* child, QWidget* parent)
    : ConsumerWidget(parent), m_router(router), m_child(child) {
    setObjectName(QStringLiteral("callOverlayHost"));
    m_child->setParent(this);
    rebuildNow();
}

void CallOverlayHost::setCallView(QWidget* view) {
    delete m_callView;
    m_callView = view;
    if (m_callView) {
        m_callView->setParent(this);
        m_callView->setGeometry(rect());
        m_callView->raise();
    }
    showCallView();
}

void CallOverlayHost::rebuild() {
    m_signedIn = std::holds_alternative<SignedIn>(watch(sessionControllerProvider));
    showCallView();
}

void CallOverlayHost::resizeEvent(QResizeEvent*) {
    m_child->setGeometry(rect());
    if (m_callView) {
        m_callView->setGeometry(rect());
    }
}

void CallOverlayHost::showCallView() {
    if (m_callView) {
        m_callView->setVisible(m_signedIn);
    }
}

} // namespace ravolin
