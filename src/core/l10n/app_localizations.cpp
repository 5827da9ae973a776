/*
 * Maps locale names to one of two languages and creates the matching texts. The support check,
 * load and resolveAppLocale all compare the result of canonicalLanguageCode, so they read a name
 * the same way; supportedLanguageCodes and the branches of load have to change together.
 */
#include "core/l10n/app_localizations.h"

#include "core/util/error.h"

#include <QHash>
#include <QRegularExpression>

namespace ravolin {

bool isMongolian(const AppLocalizations& texts) {
    // Decides by class, not by localeName, so any other subclass would count as not Mongolian.
    return dynamic_cast<const AppLocalizationsMn*>(&texts) != nullptr;
}

const QStringList& supportedLanguageCodes() {
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("mn")};
    return codes;
}

QString canonicalLanguageCode(const QString& localeName) {
    static const QHash<QString, QString> withdrawn{
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")},
        {QStringLiteral("sh"), QStringLiteral("sr")}, {QStringLiteral("no"), QStringLiteral("nb")},
    };
    static const QRegularExpression separator(QStringLiteral("[-_.@]"));
    const QString language = localeName.section(separator, 0, 0).toLower();
    // The second argument is the fallback, so a code outside the table passes unchanged:
    // "MN_mn.UTF-8" is cut to "mn" and stays so.
    return withdrawn.value(language, language);
}

bool AppLocalizationsDelegate::isSupported(const QString& localeName) const {
    return supportedLanguageCodes().contains(canonicalLanguageCode(localeName));
}

std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(const QString& localeName) const {
    const QString code = canonicalLanguageCode(localeName);
    if (code == QStringLiteral("en")) {
        return std::make_shared<AppLocalizationsEn>();
    }
    if (code == QStringLiteral("mn")) {
        return std::make_shared<AppLocalizationsMn>();
    }
    throw StateError(QStringLiteral("AppLocalizations: unsupported locale \"") + localeName + QStringLiteral("\""));
}

QString resolveAppLocale(const QStringList& preferredLocales) {
    // Only the first preference counts: "de" followed by "mn" gives English.
    if (!preferredLocales.isEmpty() && canonicalLanguageCode(preferredLocales.front()) == QStringLiteral("mn")) {
        return QStringLiteral("mn");
    }
    return QStringLiteral("en");
}

} // namespace ravolin
