/*
 * Looks a setting up in the process environment before the built-in text, and lets endpoint URLs
 * from either place through the same https check.
 */
#include "core/util/build_setting.h"

#include "core/util/error.h"

#include <QUrl>

namespace ravolin {

QString buildSetting(const char* name, const char* builtIn) {
    const QByteArray fromEnvironment = qgetenv(name);
    // A variable that is set but empty counts as unset, so the built-in value applies.
    return fromEnvironment.isEmpty() ? QString::fromUtf8(builtIn) : QString::fromUtf8(fromEnvironment);
}

void requireHttpsInRelease(const char* name, const QString& url, bool releaseBuild) {
    if (releaseBuild && QUrl(url).scheme() != QStringLiteral("https")) {
        throw StateError(QStringLiteral("Release builds need an https:// ") + QLatin1String(name) + QStringLiteral(", got ") + url);
    }
}

QString endpointSetting(const char* name, const char* builtIn, bool releaseBuild) {
    const QString url = buildSetting(name, builtIn);
    if (!url.isEmpty()) {
        requireHttpsInRelease(name, url, releaseBuild);
    }
    return url;
}

} // namespace ravolin
