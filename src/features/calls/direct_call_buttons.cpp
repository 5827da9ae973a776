/*
 * Shows a voice and a video button whose press handlers come from chatCallAction(). Labels and
 * handlers are set only in setRoom(), which has to be called again whenever the room or the call
 * context changes, because each handler reflects the state at that moment.
 */
#include "features/calls/direct_call_buttons.h"

#include "core/ui/rv_icon_button.h"
#include "features/calls/call_texts.h"

#include <QHBoxLayout>

namespace ravolin {

namespace {

// Space between the two buttons.
constexpr int kGap = 4;

} // namespace

DirectCallButtons::DirectCallButtons(QWidget* parent)
    : QWidget(parent),
      m_voice(new RvIconButton(AppIcon::call, QString(), {}, RvIconButtonVariant::outlined)),
      m_video(new RvIconButton(AppIcon::videoCall, QString(), {}, RvIconButtonVariant::outlined)) {
    m_voice->setObjectName(QStringLiteral("voiceCall"));
    m_video->setObjectName(QStringLiteral("videoCall"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    row->addWidget(m_voice);
    row->addWidget(m_video);
}

void DirectCallButtons::setRoom(const AppLocalizations& texts, const ChatRoom& room, const CallStartContext& context) {
    for (const auto& [button, kind] : {std::pair{m_voice, CallKind::voice}, std::pair{m_video, CallKind::video}}) {
        button->setToolTip(callKindLabel(texts, kind));
        button->setAccessibleName(button->toolTip());
        // Only run is used: it is empty both when nothing is offered and when a call is going on,
        // so the two cases look the same here.
        button->setOnPressed(chatCallAction(room, context, kind).run);
    }
}

} // namespace ravolin
