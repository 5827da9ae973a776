/*
 * Builds page locations that stay in the current tab, and calls the Navigation functions with a
 * fallback where one may be unset.
 */
#include "core/ui/navigation.h"

namespace ravolin {

QString currentLocation(const Navigation& navigation) {
    return navigation.location ? navigation.location() : QString();
}

void goBack(const Navigation& navigation, const QString& fallback) {
    // An unset canPop counts as nothing to close. pop and go are called untested, so they must be
    // set.
    if (navigation.canPop && navigation.canPop()) {
        navigation.pop();
    } else {
        navigation.go(fallback);
    }
}

QString tabRootOf(const QString& location) {
    if (location.startsWith(QStringLiteral("/home/me"))) {
        return QStringLiteral("/home/me");
    }
    if (location.startsWith(QStringLiteral("/home/feed"))) {
        return QStringLiteral("/home/feed");
    }
    return QStringLiteral("/home/chats");
}

QString postLocation(const QString& location, qint64 postId) {
    // From "/home/feed/user?id=3", post 7 gives "/home/feed/post?id=7".
    return tabRootOf(location) + QStringLiteral("/post?id=") + QString::number(postId);
}

QString userLocation(const QString& location, qint64 userId) {
    return tabRootOf(location) + QStringLiteral("/user?id=") + QString::number(userId);
}

} // namespace ravolin
