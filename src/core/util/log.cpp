/*
 * Writes lines as warnings of one logging category, and prepares foreign text and caught failures
 * for such lines.
 */
#include "core/util/log.h"

#include "core/util/error.h"

#include <QLoggingCategory>

namespace ravolin {

Q_LOGGING_CATEGORY(lcRavolin, "ravolin")

void logLine(const QString& line) {
    // Without noquote the stream would put the string in quotes and escape it.
    qCWarning(lcRavolin).noquote() << line;
}

QString loggableText(const QString& text) {
    QString cut = text.left(kMaxLoggedTextLength);
    // Cutting must not leave half of a surrogate pair behind.
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) {
        cut.chop(1);
    }
    for (qsizetype i = 0; i < cut.size(); ++i) {
        const QChar c = cut[i];
        const bool pairedSurrogate = (c.isHighSurrogate() && i + 1 < cut.size() && cut[i + 1].isLowSurrogate()) ||
                                     (c.isLowSurrogate() && i > 0 && cut[i - 1].isHighSurrogate());
        if (pairedSurrogate) {
            continue;
        }
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            // Replaced one for one, so the length stays; a line break becomes "?" and cannot start
            // a new log line.
            cut[i] = QLatin1Char('?');
            break;
        default:
            break;
        }
    }
    return cut;
}

void logFailure(const QString& what, const std::exception_ptr& error) {
    logLine(what + QStringLiteral(" (") + errorTypeName(error) + QStringLiteral(")"));
}

} // namespace ravolin
