#include "app/home/home_tab.h"

#include "core/l10n/localizations_scope.h"

namespace ravolin {

QList<HomeTab> homeTabs(const QWidget* context, int chatsBadge, bool sidePanel) {
    const auto text = [context](const char* english, const char* mongolian) {
        return localizedText(context, QString::fromUtf8(english), QString::fromUtf8(mongolian));
    };
    return {
        {AppIcon::chat, text("Chats", "Чат"), chatsBadge},
        {AppIcon::article, text("Feed", "Мэдээ"), 0},
        {AppIcon::call, text("Calls", "Дуудлага"), 0},
        {AppIcon::person, sidePanel ? text("Profile", "Профайл") : text("Me", "Би"), 0},
    };
}

QString unreadSuffix(const QWidget* context, int count) {
    if (count <= 0) {
        return QString();
    }
    return QStringLiteral(", ") + QString::number(count) +
           localizedText(context, QStringLiteral(" unread"), QStringLiteral(" уншаагүй"));
}

} // namespace ravolin
