#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/calls/group_call.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <memory>
#include <optional>

namespace ravolin {

class GroupCallsApi;
class ProviderContainer;

// The group call live in each of my rooms, by room id: loaded whenever the chat socket
// comes online and kept current by the group call frames. Frames that arrive while a
// load runs win over what it loads, and calls known to have ended never come back.
// After each load the group call controller drops rings that stopped and leaves a
// session an earlier run left behind.
class LiveGroupCalls final : public Notifier<QMap<qint64, GroupCall>> {
public:
    // Calls known to have ended that are remembered.
    static constexpr int kEndedIds = 50;

    QMap<qint64, GroupCall> build() override;

    QCoro::Task<> load();
    void onCallFrame(const QJsonObject& frame);
    const QList<QString>& endedIds() const { return m_endedIds; }

private:
    // The frame applied last to a room since the load began; an empty optional inside
    // means the room's call ended.
    const std::optional<GroupCall>* overrideOf(qint64 roomId) const;

    std::shared_ptr<GroupCallsApi> m_api;
    ProviderContainer* m_container = nullptr;
    int m_loadGeneration = 0;
    QList<std::pair<qint64, std::optional<GroupCall>>> m_overrides;
    QList<QString> m_endedIds;
};

inline const NotifierProvider<LiveGroupCalls> liveGroupCallsProvider{"liveGroupCallsProvider"};

} // namespace ravolin
