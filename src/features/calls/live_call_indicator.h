#pragma once

#include "features/calls/group_call_actions.h"

#include <QWidget>
#include <optional>

namespace ravolin {

class AppIconView;
class AppLocalizations;

// The mark after a group room's title in the room list while its call is live (key
// "liveCall-" + room id): the call's icon in the accent colour, announced as "Group call
// on now". Hidden without a live call.
class LiveCallIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit LiveCallIndicator(QWidget* parent = nullptr);

    void setCall(const AppLocalizations& texts, qint64 roomId, std::optional<CallKind> liveKind);

private:
    AppIconView* m_icon;
};

} // namespace ravolin
