#include "features/auth/browser/redirect_error.h"

namespace ravolin {

QString redirectErrorText(const QUrlQuery& redirect, const QString& fallback) {
    QString error = redirect.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded).left(kMaxRedirectErrorLength);
    if (error.isEmpty()) {
        return fallback;
    }
    for (QChar& c : error) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            c = QLatin1Char('?');
        }
    }
    return error;
}

} // namespace ravolin
