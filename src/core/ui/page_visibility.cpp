/*
 * Holds a page's shown flag, signals only real changes of it, and finds it from a widget inside
 * the page.
 */
#include "core/ui/page_visibility.h"

#include <QWidget>

namespace ravolin {

PageVisibility::PageVisibility(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("pageVisibility"));
}

void PageVisibility::setShown(bool shown) {
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    emit shownChanged(shown);
}

PageVisibility* PageVisibility::of(const QWidget* widget) {
    for (const QWidget* holder = widget; holder; holder = holder->parentWidget()) {
        // Direct children only, so the nearest ancestor holding one wins and a nested page is not
        // mistaken for this one.
        if (auto* found = holder->findChild<PageVisibility*>(QString(), Qt::FindDirectChildrenOnly)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace ravolin
