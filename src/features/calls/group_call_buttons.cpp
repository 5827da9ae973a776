/*
 * Switches a group room's header between the buttons that start a call and the one that joins the
 * live call. The join action is built by a free function that the banner uses too, so both places
 * refuse a join under the same conditions.
 */
#include "features/calls/group_call_buttons.h"

#include "core/async/detach.h"
#include "core/ui/rv_icon_button.h"
#include "features/calls/direct_call_buttons.h"
#include "features/calls/group_call_actions.h"
#include "features/calls/group_call_chat_texts.h"

#include <QHBoxLayout>

namespace ravolin {

std::function<void()> joinGroupCallAction(const LiveGroupCall& live, const CallStartContext& context) {
    if (context.callActive || live.isFull()) {
        return nullptr;
    }
    // The id and kind are copied because the click comes later, when live may be gone. Without
    // group calls to lock, the click does nothing.
    return [groupCalls = std::weak_ptr(context.groupCalls), id = live.id, kind = live.kind] {
        if (const auto calls = groupCalls.lock()) {
            detach(calls->joinGroupCall(id, kind), QStringLiteral("group call: not joined"));
        }
    };
}

GroupCallButtons::GroupCallButtons(QWidget* parent)
    : QWidget(parent),
      m_start(new DirectCallButtons),
      m_join(new RvIconButton(AppIcon::addCall, QString(), {}, RvIconButtonVariant::primarySoft)) {
    m_join->setObjectName(QStringLiteral("groupCallJoinButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_start);
    row->addWidget(m_join);
}

void GroupCallButtons::setRoom(const AppLocalizations& texts, const ChatRoom& room, const CallStartContext& context) {
    const bool shown = context.groupCalls && !room.isLeftGroup();
    const std::optional<LiveGroupCall> live = shown ? context.groupCalls->liveCallIn(room.id) : std::nullopt;
    // At most one side shows: start without a live call, join with one, and neither in a left
    // group or without group calls.
    m_start->setVisible(shown && !live);
    m_join->setVisible(live.has_value());
    if (!live) {
        // The start buttons are brought up to date even when hidden.
        m_start->setRoom(texts, room, context);
        return;
    }
    m_join->setIcon(live->kind == CallKind::video ? AppIcon::videoCall : AppIcon::addCall);
    m_join->setToolTip(groupChatCallText(texts, GroupChatCallText::joinGroupCall));
    m_join->setAccessibleName(m_join->toolTip());
    m_join->setOnPressed(joinGroupCallAction(*live, context));
}

} // namespace ravolin
