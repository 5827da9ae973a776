#pragma once

#include "features/calls/group_call.h"
#include "features/calls/group_call_actions.h"

#include <QMap>
#include <memory>

namespace ravolin {

class GroupCallController;
class Ref;

// The group calls of the signed-in session: the live calls as the live list has them,
// and my own call from the group call controller. changed() tells only of what the chat
// screens see: a change of the live list or of my call, not the many other changes of
// the controller (levels, links) while a call runs.
class ControllerGroupCallActions final : public GroupCallActions {
public:
    explicit ControllerGroupCallActions(std::shared_ptr<GroupCallController> controller);

    void setLiveCalls(const QMap<qint64, GroupCall>& calls);

    std::optional<LiveGroupCall> liveCallIn(qint64 roomId) const override;
    QCoro::Task<> startGroupCall(qint64 roomId, CallKind kind) override;
    QCoro::Task<> joinGroupCall(QString callId, CallKind kind) override;
    bool isInCall(const QString& callId) const override;
    bool screenHidden() const override;
    void showScreen() override;

private:
    // What the chat screens see of my own call: which call I am joining or in, and
    // whether its screen is hidden.
    struct MyCall {
        std::optional<QString> callId;
        bool screenHidden = false;
        bool operator==(const MyCall&) const = default;
    };

    MyCall myCall() const;
    void onControllerChanged();

    std::shared_ptr<GroupCallController> m_controller;
    QMap<qint64, GroupCall> m_live;
    MyCall m_myCall;
};

// Over the group call controller and the live list; none while there is no controller.
std::shared_ptr<GroupCallActions> createGroupCallActions(Ref& ref);

} // namespace ravolin
