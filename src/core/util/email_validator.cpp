/*
 * Checks the trimmed text for being empty, then for its shape, and words the error in Mongolian or
 * English.
 */
#include "core/util/email_validator.h"

#include "core/l10n/app_localizations.h"

#include <QRegularExpression>

namespace ravolin {

std::optional<QString> validateEmail(const AppLocalizations& texts, const std::optional<QString>& value) {
    static const QRegularExpression address(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = value.value_or(QString()).trimmed();
    const bool mongolian = isMongolian(texts);
    if (trimmed.isEmpty()) {
        return mongolian ? QStringLiteral("Имэйлээ оруулна уу") : QStringLiteral("Enter your email");
    }
    if (!address.match(trimmed).hasMatch()) {
        return mongolian ? QStringLiteral("Имэйл буруу байна") : QStringLiteral("Enter a valid email");
    }
    return std::nullopt;
}

} // namespace ravolin
