#include "features/notifications/activity_bell.h"

#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/navigation.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/notifications/activity_items.h"
#include "features/notifications/notifications_bell_button.h"

namespace ravolin {

ActivityBell::ActivityBell(QWidget* parent)
    : ConsumerWidget(parent),
      m_button(new NotificationsBellButton(0, [this] { read(navigationProvider).push(QStringLiteral("/home/notifications")); },
                                           this)),
      m_rooms(this, [this] { requestRebuild(); }) {
    setFocusProxy(m_button);
    rebuildNow();
}

QSize ActivityBell::sizeHint() const {
    return m_button->sizeHint();
}

void ActivityBell::rebuild() {
    // A hidden bell (the wide header) watches nothing; it counts again once shown.
    if (isHidden() || !LocalizationsScope::find(this)) {
        m_rooms.follow(nullptr);
        return;
    }
    m_rooms.follow(watch(chatRepositoryProvider));
    const ActivityInputs inputs = watchActivityInputs(consumer());
    const Timestamp now = Timestamp::fromDateTime(read(clockProvider)->now());
    m_button->setCount(int(buildActivityItems(inputs, appLocalizationsOf(this), m_rooms.repository().get(), now).size()));
}

void ActivityBell::showEvent(QShowEvent* event) {
    ConsumerWidget::showEvent(event);
    requestRebuild();
}

void ActivityBell::resizeEvent(QResizeEvent*) {
    m_button->setGeometry(rect());
}

} // namespace ravolin
