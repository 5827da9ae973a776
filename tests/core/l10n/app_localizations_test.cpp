/*
 * Tests how the app's language is chosen and how its texts are loaded. resolveAppLocale reduces
 * the user's preferred locales to "mn" or "en", the delegate then says whether a locale is
 * supported and loads its texts, and canonicalLanguageCode reduces a locale name to a current
 * language code.
 */
#include "core/l10n/app_localizations.h"
#include "core/util/error.h"

#include <gtest/gtest.h>

using namespace ravolin;

TEST(ResolveAppLocale, OnlyAFirstMongolianLocaleGivesMongolian) {
    struct Case {
        QStringList preferred;
        const char* expected;
    };
    // Only the first entry counts: Mongolian in second place after German still gives English, as
    // does an empty list. Script and country do not matter, nor whether "-" or "_" separates them.
    const Case cases[] = {
        {{QStringLiteral("mn_MN")}, "mn"},
        {{QStringLiteral("mn-Cyrl-MN"), QStringLiteral("en_US")}, "mn"},
        {{QStringLiteral("mn")}, "mn"},
        {{QStringLiteral("de_DE"), QStringLiteral("mn_MN")}, "en"},
        {{QStringLiteral("en_GB")}, "en"},
        {{QStringLiteral("fr")}, "en"},
        {{}, "en"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveAppLocale(c.preferred), QString::fromUtf8(c.expected)) << c.preferred.join(u',').toStdString();
    }
}

TEST(AppLocalizationsDelegate, SupportsEnglishAndMongolianInAnyCountry) {
    struct Case {
        const char* locale;
        bool supported;
    };
    // The language part alone decides, in either letter case: "MN-mn" is supported. An empty name
    // is not taken as a default.
    const Case cases[] = {
        {"en", true}, {"en_US", true}, {"mn", true}, {"mn_CN", true}, {"MN-mn", true},
        {"fr", false}, {"de_DE", false}, {"iw", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appLocalizationsDelegate.isSupported(QString::fromUtf8(c.locale)), c.supported) << c.locale;
    }
    EXPECT_FALSE(appLocalizationsDelegate.shouldReload());
}

TEST(AppLocalizationsDelegate, LoadsTheTextsOfTheLanguageAndRefusesOthers) {
    const auto mongolian = appLocalizationsDelegate.load(QStringLiteral("mn_MN"));
    EXPECT_TRUE(isMongolian(*mongolian));
    EXPECT_EQ(mongolian->localeName(), QStringLiteral("mn"));
    EXPECT_EQ(mongolian->videoTooLongText(), QStringLiteral("Видео 3 минутаас урт байна"));

    const auto english = appLocalizationsDelegate.load(QStringLiteral("en_US"));
    EXPECT_FALSE(isMongolian(*english));
    EXPECT_EQ(english->localeName(), QStringLiteral("en"));
    EXPECT_EQ(english->fileTooBigText(), QStringLiteral("The file is over 25 MB"));

    // Caught by hand, not with EXPECT_THROW, because the message must also name the refused
    // locale.
    try {
        appLocalizationsDelegate.load(QStringLiteral("fr_FR"));
        ADD_FAILURE() << "fr_FR loaded";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("fr_FR")));
    }
}

TEST(CanonicalLanguageCode, ReplacesWithdrawnCodes) {
    // "iw" and "in" are the withdrawn codes for Hebrew and Indonesian; the country is cut off as
    // well.
    EXPECT_EQ(canonicalLanguageCode(QStringLiteral("iw_IL")), QStringLiteral("he"));
    EXPECT_EQ(canonicalLanguageCode(QStringLiteral("in")), QStringLiteral("id"));
    EXPECT_EQ(canonicalLanguageCode(QStringLiteral("mn-Cyrl")), QStringLiteral("mn"));
}
