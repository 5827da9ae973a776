/*
 * Joins two sources into what the chat screens ask about group calls: the map of live calls by
 * room id, pushed in through setLiveCalls(), and the controller's state for my own call. Each
 * source is compared with its last known value, and changed() goes out only on a difference.
 * Starting, joining and showing the screen pass straight to the controller.
 */
#include "features/calls/controller_group_call_actions.h"

#include "features/calls/call_providers.h"
#include "features/calls/group_call_controller.h"
#include "features/calls/live_group_calls.h"
#include "features/calls/live_group_call_of.h"

namespace ravolin {

ControllerGroupCallActions::ControllerGroupCallActions(std::shared_ptr<GroupCallController> controller)
    : m_controller(std::move(controller)) {
    // Taken before connecting, so that the first signal is compared with the real state and not
    // with a blank one.
    m_myCall = myCall();
    connect(m_controller.get(), &GroupCallController::changed, this, [this] { onControllerChanged(); });
}

ControllerGroupCallActions::MyCall ControllerGroupCallActions::myCall() const {
    const GroupCallPhase phase = m_controller->phase();
    if (!m_controller->call() || (phase != GroupCallPhase::inCall && phase != GroupCallPhase::joining)) {
        // In phases other than joining and inCall the result is blank even if the controller still
        // holds a call.
        return {};
    }
    return MyCall{m_controller->call()->id, m_controller->screenHidden()};
}

void ControllerGroupCallActions::onControllerChanged() {
    MyCall now = myCall();
    if (now != m_myCall) {
        // Stored before the signal, so a further controller change set off by a listener is
        // compared with the new state.
        m_myCall = std::move(now);
        emit changed();
    }
}

void ControllerGroupCallActions::setLiveCalls(const QMap<qint64, GroupCall>& calls) {
    if (calls != m_live) {
        m_live = calls;
        emit changed();
    }
}

std::optional<LiveGroupCall> ControllerGroupCallActions::liveCallIn(qint64 roomId) const {
    const auto found = m_live.constFind(roomId);
    return found == m_live.cend() ? std::nullopt : std::optional<LiveGroupCall>(liveGroupCallFrom(*found));
}

QCoro::Task<> ControllerGroupCallActions::startGroupCall(qint64 roomId, CallKind kind) {
    return m_controller->startGroupCall(roomId, kind);
}

QCoro::Task<> ControllerGroupCallActions::joinGroupCall(QString callId, CallKind kind) {
    return m_controller->joinGroupCall(std::move(callId), kind);
}

bool ControllerGroupCallActions::isInCall(const QString& callId) const {
    // Without a call of mine the optional is empty and equals no id, not even an empty one.
    return myCall().callId == callId;
}

bool ControllerGroupCallActions::screenHidden() const {
    return m_controller->screenHidden();
}

void ControllerGroupCallActions::showScreen() {
    m_controller->showScreen();
}

std::shared_ptr<GroupCallActions> createGroupCallActions(Ref& ref) {
    const std::shared_ptr<GroupCallController> controller = ref.watch(groupCallControllerProvider);
    if (!controller) {
        return nullptr;
    }
    auto actions = std::make_shared<ControllerGroupCallActions>(controller);
    ref.listen(
        liveGroupCallsProvider,
        [weak = std::weak_ptr(actions)](const std::optional<QMap<qint64, GroupCall>>&, const QMap<qint64, GroupCall>& calls) {
            // The listener holds the actions weakly, so the subscription does not keep them alive;
            // a list that arrives after they are gone is dropped.
            if (const auto live = weak.lock()) {
                live->setLiveCalls(calls);
            }
        },
        true);
    return actions;
}

} // namespace ravolin
