/*
 * Builds set-aside names and parses them back, so the suffix written and the pattern read must
 * change together.
 */
#include "core/util/set_aside.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ravolin {

QString setAsidePath(const QString& path, const QString& why) {
    const QString base = path + QLatin1Char('.') + why + QStringLiteral(".aside");
    QString candidate = base;
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to count
    // that name as taken.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
        candidate = base + QString::number(n);
    }
    return candidate;
}

std::optional<QString> setAsideFrom(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\.[A-Za-z0-9]+\\.aside(?:[2-9]|[1-9][0-9]+)?$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

} // namespace ravolin
