/*
 * Takes over the back button for as long as the widget lives: hold() hangs a child dispatcher
 * under the given one, adds a callback that answers true to a back, and claims priority; the
 * destructor undoes this through release().
 */
#include "features/calls/call_overlay_holder.h"

#include "core/ui/back_button_dispatcher.h"

namespace ravolin {

CallOverlayHolder::CallOverlayHolder(BackButtonDispatcher& dispatcher, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("callOverlayHolder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hold(dispatcher);
}

CallOverlayHolder::~CallOverlayHolder() {
    release();
}

void CallOverlayHolder::setBackButtonDispatcher(BackButtonDispatcher& dispatcher) {
    if (m_child && m_child->parent() == &dispatcher) {
        return;
    }
    m_child->removeCallback(m_callback);
    m_child.reset();
    hold(dispatcher);
}

void CallOverlayHolder::hold(BackButtonDispatcher& dispatcher) {
    m_child = std::make_unique<ChildBackButtonDispatcher>(dispatcher);
    m_callback = m_child->addCallback([] { return true; });
    m_child->takePriority();
}

void CallOverlayHolder::release() {
    m_child->removeCallback(m_callback);
    // The parent must forget the child while it still exists, since forget() takes it by
    // reference.
    if (BackButtonDispatcher* parent = m_child->parent()) {
        parent->forget(*m_child);
    }
    m_child.reset();
}

} // namespace ravolin
