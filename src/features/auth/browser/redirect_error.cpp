/*
 * Picks the log text for a redirect without a code; a missing and an empty "error" both give the
 * fallback.
 */
#include "features/auth/browser/redirect_error.h"

#include "core/util/log.h"

namespace ravolin {

QString redirectErrorText(const QUrlQuery& redirect, const QString& fallback) {
    const QString error = redirect.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    return error.isEmpty() ? fallback : loggableText(error);
}

} // namespace ravolin
