#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

namespace ravolin {

// The texts of the active language. Most texts are written in both languages where
// they are shown and picked with isMongolian(); the ones shared by several places
// live here.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    const QString& localeName() const { return m_localeName; }

    virtual QString fileTooBigText() const = 0;
    virtual QString videoNotSendableText() const = 0;
    virtual QString videoTooBigText() const = 0;
    virtual QString videoTooLongText() const = 0;

protected:
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

private:
    QString m_localeName;
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
    QString fileTooBigText() const override { return QStringLiteral("The file is over 25 MB"); }
    QString videoNotSendableText() const override { return QStringLiteral("This video can't be sent"); }
    QString videoTooBigText() const override { return QStringLiteral("The video is over 50 MB"); }
    QString videoTooLongText() const override { return QStringLiteral("The video is longer than 3 minutes"); }
};

class AppLocalizationsMn final : public AppLocalizations {
public:
    AppLocalizationsMn() : AppLocalizations(QStringLiteral("mn")) {}
    QString fileTooBigText() const override { return QStringLiteral("Файл 25 MB-аас том байна"); }
    QString videoNotSendableText() const override { return QStringLiteral("Энэ видеог илгээх боломжгүй"); }
    QString videoTooBigText() const override { return QStringLiteral("Видео 50 MB-аас том байна"); }
    QString videoTooLongText() const override { return QStringLiteral("Видео 3 минутаас урт байна"); }
};

// True when texts are the Mongolian ones; every bilingual text is picked by this.
bool isMongolian(const AppLocalizations& texts);

// The language codes the app has texts for, in order.
const QStringList& supportedLanguageCodes();

// The language part of a locale name ("mn_MN", "mn-Cyrl-MN", "en"), with withdrawn
// codes replaced by their current ones ("iw" becomes "he", "in" becomes "id").
QString canonicalLanguageCode(const QString& localeName);

// Loads the texts of a locale, the way the UI asks for them.
class AppLocalizationsDelegate {
public:
    bool isSupported(const QString& localeName) const;
    // Fails with a StateError naming the locale when it is not supported.
    std::shared_ptr<const AppLocalizations> load(const QString& localeName) const;
    bool shouldReload() const { return false; }
};

inline const AppLocalizationsDelegate appLocalizationsDelegate{};

// The language the app runs in: Mongolian when the first of the preferred locales is
// Mongolian, English in every other case (also when the list is empty).
QString resolveAppLocale(const QStringList& preferredLocales);

} // namespace ravolin
