/*
 * Shows or hides a small call icon for one room, as setCall() is told. It starts hidden and holds
 * no room or call itself.
 */
#include "features/calls/live_call_indicator.h"

#include "core/theme/app_palette.h"
#include "core/ui/app_icon.h"
#include "features/calls/group_call_chat_texts.h"

#include <QHBoxLayout>

namespace ravolin {

namespace {

// Side of the mark.
constexpr int kSize = 14;

} // namespace

LiveCallIndicator::LiveCallIndicator(QWidget* parent)
    : QWidget(parent), m_icon(new AppIconView(AppIcon::call, kSize, PaletteRole::accent)) {
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_icon);
    setFixedSize(kSize, kSize);
    hide();
}

void LiveCallIndicator::setCall(const AppLocalizations& texts, qint64 roomId, std::optional<CallKind> liveKind) {
    // Renamed on each call, as the room may differ: room 42 gives "liveCall-42".
    setObjectName(QStringLiteral("liveCall-") + QString::number(roomId));
    setVisible(liveKind.has_value());
    // Without a live call the last icon and accessible name stay, unseen while the widget is
    // hidden.
    if (liveKind) {
        m_icon->setIcon(*liveKind == CallKind::video ? AppIcon::videoCall : AppIcon::call);
        setAccessibleName(groupChatCallText(texts, GroupChatCallText::liveCallOn));
    }
}

} // namespace ravolin
