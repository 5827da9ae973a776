#include "core/net/path_segment.h"

#include <QUrl>
#include <algorithm>

namespace ravolin {

namespace {

bool onlyDots(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'.'; });
}

} // namespace

QString pathSegment(QStringView text) {
    const QByteArray alsoEncoded = onlyDots(text) ? QByteArrayLiteral(".") : QByteArray();
    return QString::fromLatin1(QUrl::toPercentEncoding(text.toString(), {}, alsoEncoded));
}

bool isSafeRequestPath(QStringView path) {
    const QList<QStringView> segments = path.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QStringView segment = segments[i];
        // The segment before a leading "/" and the one after a trailing "/" are empty by form.
        const bool edge = i == 0 || i == segments.size() - 1;
        if (segment == u"." || segment == u".." || (segment.isEmpty() && !edge)) {
            return false;
        }
    }
    return true;
}

} // namespace ravolin
