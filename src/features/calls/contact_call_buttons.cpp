/*
 * Builds a friend's pair of call buttons and passes presses on to the callback given at
 * construction. The constructor only places the buttons; their keys, labels and press handlers
 * come from setState(), which has to run before they can be used.
 */
#include "features/calls/contact_call_buttons.h"

#include "core/ui/rv_icon_button.h"
#include "features/calls/call_texts.h"

#include <QHBoxLayout>

namespace ravolin {

ContactCallButtons::ContactCallButtons(const User& friendUser, Call call, QWidget* parent)
    : QWidget(parent), m_friend(friendUser), m_call(std::move(call)),
      m_voice(new RvIconButton(AppIcon::call, QString(), {}, RvIconButtonVariant::primarySoft)),
      m_video(new RvIconButton(AppIcon::videoCall, QString(), {}, RvIconButtonVariant::primarySoft)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_voice);
    row->addWidget(m_video);
}

void ContactCallButtons::setState(const AppLocalizations& texts, const User& friendUser, bool canCall) {
    m_friend = friendUser;
    const QString id = QString::number(friendUser.id);
    m_voice->setObjectName(QStringLiteral("callContact-") + id);
    m_video->setObjectName(QStringLiteral("videoContact-") + id);
    // A missing name and an empty one are treated alike: both leave the kind alone as the label,
    // without a dangling separator.
    const QString name = friendUser.displayName.value_or(QString());
    for (const auto& [button, kind] : {std::pair{m_voice, CallKind::voice}, std::pair{m_video, CallKind::video}}) {
        const QString label = name.isEmpty() ? callKindLabel(texts, kind) : name + QStringLiteral(" · ") + callKindLabel(texts, kind);
        button->setToolTip(label);
        button->setAccessibleName(label);
        // The handler reads m_friend when pressed, so it passes the friend from the latest
        // setState().
        button->setOnPressed(canCall ? std::function<void()>([this, kind] { m_call(m_friend, kind); }) : nullptr);
    }
}

} // namespace ravolin
