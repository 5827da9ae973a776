#include "core/util/log.h"

#include "core/util/error.h"

#include <QLoggingCategory>

namespace ravolin {

Q_LOGGING_CATEGORY(lcRavolin, "ravolin")

void logLine(const QString& line) {
    qCWarning(lcRavolin).noquote() << line;
}

void logFailure(const QString& what, const std::exception_ptr& error) {
    logLine(what + QStringLiteral(" (") + errorTypeName(error) + QStringLiteral(")"));
}

} // namespace ravolin
