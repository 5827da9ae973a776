#pragma once

#include "core/ui/app_icon.h"

#include <QList>
#include <QString>

class QWidget;

namespace ravolin {

// One of the home's four tabs as a bar or the side panel shows it.
struct HomeTab {
    AppIcon icon;
    QString label;
    // 0 when none shows.
    int badgeCount = 0;
};

// Chats, Feed, Calls and Me, in branch order, in the texts in force at context; the side
// panel calls the last one "Profile".
QList<HomeTab> homeTabs(const QWidget* context, int chatsBadge, bool sidePanel);

// ", N unread" for a badge above 0 (the full count, also above 99), else nothing.
QString unreadSuffix(const QWidget* context, int count);

} // namespace ravolin
