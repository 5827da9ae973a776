#include "features/notifications/notifications_bell_button.h"

#include "core/l10n/localizations_scope.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/unread_badge.h"

#include <QEvent>

namespace ravolin {

namespace {

// How far the badge's centre sits inside the button's top end corner.
constexpr int kBadgeInset = 6;

} // namespace

NotificationsBellButton::NotificationsBellButton(int count, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_count(count),
      m_button(new RvIconButton(AppIcon::bell, QString(), std::move(action), RvIconButtonVariant::outlined, this)),
      m_badge(new UnreadBadge(count, true, this)) {
    m_button->setObjectName(QStringLiteral("notificationsBellButton"));
    m_badge->setObjectName(QStringLiteral("notificationsBellBadge"));
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusProxy(m_button);
    retranslate();
}

void NotificationsBellButton::setCount(int count) {
    if (count == m_count) {
        return;
    }
    m_count = count;
    m_badge->setCount(count);
    retranslate();
    resizeEvent(nullptr);
}

QSize NotificationsBellButton::sizeHint() const {
    return m_button->sizeHint();
}

bool NotificationsBellButton::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void NotificationsBellButton::resizeEvent(QResizeEvent*) {
    m_button->setGeometry(rect());
    const QSize badge = m_badge->sizeHint();
    // The box is centred in the tap area; the badge centres on the box's top end corner.
    const qreal box = m_button->boxSize();
    const QPointF corner((width() + box) / 2.0 - kBadgeInset, (height() - box) / 2.0 + kBadgeInset);
    const QPoint topLeft(qRound(corner.x() - badge.width() / 2.0), qRound(corner.y() - badge.height() / 2.0));
    m_badge->setGeometry(QRect(layoutDirection() == Qt::RightToLeft ? QPoint(width() - topLeft.x() - badge.width(), topLeft.y())
                                                                    : topLeft,
                               badge));
    m_badge->raise();
}

void NotificationsBellButton::retranslate() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const QString label = localizedText(this, QStringLiteral("Notifications"), QStringLiteral("Мэдэгдэл"));
    const QString full = m_count > 0 ? label + QStringLiteral(", ") + QString::number(m_count) +
                                           localizedText(this, QStringLiteral(" unread"), QStringLiteral(" уншаагүй"))
                                     : label;
    m_button->setToolTip(label);
    m_button->setAccessibleName(full);
    setAccessibleName(full);
}

} // namespace ravolin
