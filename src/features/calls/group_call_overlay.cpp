/*
 * Lets the call overlay drive a group call without knowing its controller. Queries read straight
 * through to the controller with nothing cached, its change signal is passed on as the source's
 * own, and the views are built on the same shared controller. The factory at the end wraps a
 * controller when there is one and otherwise gives a null pointer.
 */
#include "features/calls/group_call_overlay.h"

#include "features/calls/call_providers.h"
#include "features/calls/group_call_controller.h"
#include "features/calls/group_call_view.h"

namespace ravolin {

GroupCallOverlay::GroupCallOverlay(std::shared_ptr<GroupCallController> controller) : m_controller(std::move(controller)) {
    // Uses the member, not the parameter: the parameter was moved from in the initializer list and
    // is empty by now.
    m_changes = connect(m_controller.get(), &GroupCallController::changed, this, &GroupCallOverlaySource::changed);
}

GroupCallOverlay::~GroupCallOverlay() {
    QObject::disconnect(m_changes);
}

GroupCallPhase GroupCallOverlay::phase() const {
    return m_controller->phase();
}

bool GroupCallOverlay::screenHidden() const {
    return m_controller->screenHidden();
}

CallKind GroupCallOverlay::kind() const {
    return m_controller->kind();
}

QString GroupCallOverlay::roomName() const {
    const std::optional<ChatRoom> room = m_controller->room();
    // A room without a name gives the same empty string as no room.
    return room && room->name ? *room->name : QString();
}

QString GroupCallOverlay::starterName() const {
    return m_controller->starterName().value_or(QString());
}

void GroupCallOverlay::setAccessibleNavigation(bool on) {
    m_controller->setAccessibleNavigation(on);
}

QWidget* GroupCallOverlay::createIncomingView(QWidget* parent) {
    return new GroupIncomingCallView(m_controller, parent);
}

QWidget* GroupCallOverlay::createCallView(QWidget* parent) {
    return new GroupCallView(m_controller, parent);
}

QWidget* GroupCallOverlay::createReturnBar(QWidget* parent) {
    return new ReturnToCallBar(m_controller, parent);
}

std::shared_ptr<GroupCallOverlaySource> createGroupCallOverlaySource(Ref& ref) {
    const std::shared_ptr<GroupCallController> controller = ref.watch(groupCallControllerProvider);
    // The adapter shares ownership, so whoever holds the source also keeps the controller alive.
    return controller ? std::make_shared<GroupCallOverlay>(controller) : nullptr;
}

} // namespace ravolin
