/*
 * Checks rules applied at start-up: which endpoint addresses a build accepts, and how the font
 * licence gets into the licence list. The release flag is passed in as an argument, so both kinds
 * of build are tested from one binary. Endpoint values come from an environment variable or a
 * built-in fallback, and both are held to the same https rule. The environment and the licence
 * registry are shared by the whole process, so the tests that change them put them back.
 */
#include "app/app_platform.h"
#include "app/start_up.h"
#include "core/util/build_setting.h"
#include "core/util/error.h"
#include "core/util/license_registry.h"

#include <gtest/gtest.h>

using namespace ravolin;

TEST(CheckApiBaseUrl, ReleaseBuildsRefuseAnythingButHttps) {
    struct Case {
        const char* url;
        bool release;
        bool refused;
    };
    // In a release build an address without a scheme is refused just like http or ws. The last
    // case is plain http outside a release build, which must pass.
    const Case cases[] = {
        {"http://api.example.test", true, true},
        {"ws://api.example.test", true, true},
        {"api.example.test", true, true},
        {"https://api.example.test", true, false},
        {"http://127.0.0.1:8080", false, false},
    };
    for (const Case& c : cases) {
        const QString url = QString::fromUtf8(c.url);
        if (c.refused) {
            // Written out by hand because the message is compared too, which EXPECT_THROW can't
            // do. ADD_FAILURE records the miss and lets the remaining cases run.
            try {
                checkApiBaseUrl(url, c.release);
                ADD_FAILURE() << c.url << " passed";
            } catch (const StateError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Release builds need an https:// API_BASE_URL, got ") + url);
            }
        } else {
            EXPECT_NO_THROW(checkApiBaseUrl(url, c.release)) << c.url;
        }
    }
}

TEST(CheckEndpointSettings, ReleaseBuildsRefuseEveryOtherEndpointThatIsNotHttpsFromTheEnvironmentToo) {
    const char* const names[] = {"IDENTITY_ENDPOINT_BASE", "SECURE_TOKEN_ENDPOINT_BASE", "GOOGLE_AUTH_ENDPOINT",
                                 "GOOGLE_TOKEN_ENDPOINT",  "APPLE_AUTH_ENDPOINT",        "APPLE_REDIRECT_URL",
                                 "WEB_BASE_URL"};
    for (const char* name : names) {
        // qgetenv() gives an empty array both for an unset variable and for an empty one, so both
        // end up unset when the value is restored below.
        const QByteArray saved = qgetenv(name);
        qputenv(name, "http://127.0.0.1:8080/x");
        try {
            checkEndpointSettings(true);
            ADD_FAILURE() << name << " passed";
        } catch (const StateError& e) {
            // The message must name the variable that was refused, since several are checked in
            // one call.
            EXPECT_EQ(e.message(), QStringLiteral("Release builds need an https:// ") + QLatin1String(name) +
                                       QStringLiteral(", got http://127.0.0.1:8080/x"));
        }
        // The local run's plain http stays fine outside a release build.
        EXPECT_NO_THROW(checkEndpointSettings(false)) << name;
        qputenv(name, "https://id.example.test");
        EXPECT_NO_THROW(checkEndpointSettings(true)) << name;
        if (saved.isEmpty()) {
            qunsetenv(name);
        } else {
            qputenv(name, saved);
        }
    }
}

TEST(CheckEndpointSettings, ABuiltInValueIsHeldToTheSameRuleAndAnEmptyOneIsNotConfigured) {
    const char* unset = "RAVOLIN_TEST_UNSET_ENDPOINT";
    // With the variable unset, endpointSetting() has to use the built-in value passed as its
    // second argument.
    qunsetenv(unset);
    EXPECT_THROW(endpointSetting(unset, "http://id.example.test", true), StateError);
    EXPECT_THROW(endpointSetting(unset, "ftp://id.example.test", true), StateError);
    EXPECT_EQ(endpointSetting(unset, "https://id.example.test", true), QStringLiteral("https://id.example.test"));
    // Empty means not configured, so it passes even in a release build and comes back empty. The
    // caller has to handle that case.
    EXPECT_EQ(endpointSetting(unset, "", true), QString());
    EXPECT_EQ(endpointSetting(unset, "http://127.0.0.1:1", false), QStringLiteral("http://127.0.0.1:1"));
}

TEST(FontLicense, TheTextIsReadOnlyWhenTheListIsFirstCollected) {
    // Entries registered elsewhere in the process would upset the count of one below.
    LicenseRegistry::instance().reset();
    QStringList reads;
    registerFontLicense([&](const QString& path) {
        reads << path;
        return QByteArray("Open Font License text");
    });
    // Registering only stores the reader. The file is not opened until someone collects the list.
    EXPECT_TRUE(reads.isEmpty());

    const auto entries = LicenseRegistry::instance().collect();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().text, QStringLiteral("Open Font License text"));
    // The list holds the path once, so collecting read the file a single time.
    EXPECT_EQ(reads, QStringList{QStringLiteral("assets/fonts/OFL.txt")});
    // The registered reader refers to the local reads list, so it must be dropped before this test
    // returns.
    LicenseRegistry::instance().reset();
}

TEST(FontLicense, TheBundledLicenceIsTheOpenFontLicense) {
    LicenseRegistry::instance().reset();
    // Without an argument the default reader is used, so this test depends on the real licence
    // file being found.
    registerFontLicense();
    const auto entries = LicenseRegistry::instance().collect();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_TRUE(entries.front().text.contains(QStringLiteral("SIL OPEN FONT LICENSE Version 1.1")));
    LicenseRegistry::instance().reset();
}

TEST(AppPlatform, ThisBuildIsTheDesktop) {
    // The expected text includes the type name as well as the value.
    EXPECT_EQ(toString(kAppPlatform), QStringLiteral("AppPlatform.desktop"));
}
