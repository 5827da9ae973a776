#pragma once

#include "core/state/provider.h"
#include "features/calls/call_enums.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

// A group call that is live in a room now.
struct LiveGroupCall {
    QString id;
    CallKind kind = CallKind::voice;
    int participants = 0;
    int maxParticipants = 6;

    bool isFull() const { return participants >= maxParticipants; }
    bool operator==(const LiveGroupCall&) const = default;
};

// What the chat screens and the calls tab take of group calls: the live call of a room,
// starting or joining one, and whether I am in a call with its screen hidden. changed()
// tells of every change of the live calls and of my own group call.
class GroupCallActions : public QObject {
    Q_OBJECT
public:
    ~GroupCallActions() override = default;

    // None when the room has no live group call.
    virtual std::optional<LiveGroupCall> liveCallIn(qint64 roomId) const = 0;
    virtual QCoro::Task<> startGroupCall(qint64 roomId, CallKind kind) = 0;
    virtual QCoro::Task<> joinGroupCall(QString callId, CallKind kind) = 0;
    // Whether my group call is this call and I am joining it or in it.
    virtual bool isInCall(const QString& callId) const = 0;
    // Whether my group call's screen is hidden behind the app.
    virtual bool screenHidden() const = 0;
    virtual void showScreen() = 0;

signals:
    void changed();
};

// The group calls of the signed-in session, from the group call's controller; none while
// there is no group call controller.
inline const Provider<std::shared_ptr<GroupCallActions>> groupCallActionsProvider{
    [](Ref&) { return std::shared_ptr<GroupCallActions>(); }, "groupCallActionsProvider"};

} // namespace ravolin
