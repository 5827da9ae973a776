#pragma once

#include "features/calls/group_call_actions.h"

#include <QHash>
#include <QStringList>

namespace ravolin::test {

// The group calls as the test sets them: the live call of each room, and a record of
// the calls started and joined ("start <room> <kind>", "join <call> <kind>", "show" for
// the call screen brought back).
class StandInGroupCalls final : public GroupCallActions {
public:
    std::optional<LiveGroupCall> liveCallIn(qint64 roomId) const override {
        const auto found = m_live.constFind(roomId);
        return found == m_live.cend() ? std::nullopt : std::optional<LiveGroupCall>(*found);
    }
    QCoro::Task<> startGroupCall(qint64 roomId, CallKind kind) override {
        actions << QStringLiteral("start %1 %2").arg(roomId).arg(wireName(kind));
        co_return;
    }
    QCoro::Task<> joinGroupCall(QString callId, CallKind kind) override {
        actions << QStringLiteral("join %1 %2").arg(callId, wireName(kind));
        co_return;
    }

    bool isInCall(const QString& callId) const override { return inCall == callId; }
    bool screenHidden() const override { return hidden; }
    void showScreen() override {
        actions << QStringLiteral("show");
        hidden = false;
        emit changed();
    }

    // My own group call: the call I am joining or in, and whether its screen is hidden.
    void setMine(std::optional<QString> callId, bool screenHidden) {
        inCall = std::move(callId);
        hidden = screenHidden;
        emit changed();
    }

    void setLive(qint64 roomId, std::optional<LiveGroupCall> call) {
        if (call) {
            m_live.insert(roomId, *call);
        } else {
            m_live.remove(roomId);
        }
        emit changed();
    }

    QStringList actions;
    std::optional<QString> inCall;
    bool hidden = false;

private:
    QHash<qint64, LiveGroupCall> m_live;
};

} // namespace ravolin::test
