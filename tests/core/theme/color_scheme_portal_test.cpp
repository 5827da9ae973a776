/*
 * Checks how the desktop's color scheme preference gets from a D-Bus portal to the app's
 * brightness. Most tests set a value on a fake portal, point a client or a container at its
 * service name, and wait with waitUntil(), since replies and change signals arrive asynchronously.
 * One test feeds values straight to the decoder, and the last leaves the palette to decide.
 */
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/async/worker_pool.h"
#include "core/state/provider_container.h"
#include "core/theme/color_scheme_portal.h"
#include "core/theme/platform_brightness.h"
#include "support/fake_desktop_portal.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDBusVariant>
#include <QPalette>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <vector>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// A fake portal on its own bus connection; the client under test uses the shared one.
class ColorSchemePortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp() also keeps the test body from running, so the bodies can assume
        // a serving portal.
        if (!portal.isServing()) {
            GTEST_SKIP() << "no D-Bus session bus here: run under dbus-run-session";
        }
    }

    // A client of the fake portal that records every preference it announces.
    std::unique_ptr<ColorSchemePortal> follow(std::vector<ColorSchemePreference>& heard) {
        auto client = std::make_unique<ColorSchemePortal>(QDBusConnection::sessionBus(), portal.service());
        // The client is also the context object, so the connection ends with it. heard is held by
        // reference and must outlive the client, so callers declare it first.
        QObject::connect(client.get(), &ColorSchemePortal::preferenceChanged, client.get(),
                         [&heard](ColorSchemePreference preference) { heard.push_back(preference); });
        return client;
    }

    FakeDesktopPortal portal;
};

// Each pass adds one D-Bus variant layer: 2 gives a variant in a variant, and 0 returns the value
// as it is.
QVariant wrapped(const QVariant& value, int times) {
    QVariant result = value;
    for (int i = 0; i < times; ++i) {
        result = QVariant::fromValue(QDBusVariant(result));
    }
    return result;
}

} // namespace

TEST(ColorSchemePreference, ComesFromTheUnsignedValueInsideItsVariants) {
    struct Case {
        QVariant value;
        ColorSchemePreference expected;
    };
    // The type counts as well as the number: an unsigned 1 is dark under one layer or two, while
    // the string 1 and the double 1.0 give no preference, as do an unsigned 3 and an empty value.
    const Case cases[] = {
        {wrapped(QVariant::fromValue(1u), 1), ColorSchemePreference::dark},
        {wrapped(QVariant::fromValue(2u), 1), ColorSchemePreference::light},
        {wrapped(QVariant::fromValue(0u), 1), ColorSchemePreference::noPreference},
        {wrapped(QVariant::fromValue(1u), 2), ColorSchemePreference::dark},
        {QVariant::fromValue(2u), ColorSchemePreference::light},
        {wrapped(QVariant::fromValue(3u), 1), ColorSchemePreference::noPreference},
        {wrapped(QVariant(QStringLiteral("1")), 1), ColorSchemePreference::noPreference},
        {wrapped(QVariant::fromValue(1.0), 1), ColorSchemePreference::noPreference},
        {QVariant(), ColorSchemePreference::noPreference},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorSchemePreferenceOf(c.value), c.expected) << c.value.typeName();
    }
}

TEST_F(ColorSchemePortalTest, ReadsTheSettingOnceThenFollowsOnlyItsOwnChanges) {
    portal.colorScheme = 2;
    std::vector<ColorSchemePreference> heard;
    const auto client = follow(heard);
    // The reply needs the event loop, which has not run since the client was made.
    EXPECT_FALSE(client->preference().has_value());
    ASSERT_TRUE(waitUntil([&] { return client->preference().has_value(); }));
    EXPECT_EQ(portal.readOneCalls, 1);

    portal.setColorScheme(1);
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2);
    portal.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2);
    // Doubles as an end marker: signals from one sender arrive in order, so once this 0 is heard
    // the two foreign announcements have been delivered too, and accepting either would have
    // recorded an extra light.
    portal.setColorScheme(0);
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (std::vector{ColorSchemePreference::light, ColorSchemePreference::dark, ColorSchemePreference::noPreference}));
    EXPECT_EQ(portal.readOneCalls + portal.readCalls, 1);
}

TEST_F(ColorSchemePortalTest, APortalWithoutReadOneIsAskedThroughRead) {
    portal.hasReadOne = false;
    portal.colorScheme = 1;
    std::vector<ColorSchemePreference> heard;
    const auto client = follow(heard);
    ASSERT_TRUE(waitUntil([&] { return client->preference().has_value(); }));
    EXPECT_EQ(client->preference(), ColorSchemePreference::dark);
    // ReadOne is tried first and Read follows when it fails, one call each.
    EXPECT_EQ(portal.readOneCalls, 1);
    EXPECT_EQ(portal.readCalls, 1);
}

TEST_F(ColorSchemePortalTest, TheNotifierTakesThePortalsPreferenceOverThePalette) {
    portal.colorScheme = 1;
    ProviderContainer container{{colorSchemePortalServiceProvider.overrideWithValue(portal.service())}};
    // Until the portal answers, the notifier reports what the palette says.
    EXPECT_EQ(container.read(platformBrightnessProvider), platformBrightness());
    ASSERT_TRUE(waitUntil([&] { return container.read(platformBrightnessProvider) == Brightness::dark; }));
    portal.setColorScheme(2);
    ASSERT_TRUE(waitUntil([&] { return container.read(platformBrightnessProvider) == Brightness::light; }));
}

// Without a portal (no bus, or nobody under the name) the palette decides, also when it
// changes while the app runs.
TEST(PlatformBrightness, WithoutAPortalThePaletteDecidesAsItChanges) {
    const QPalette original = QApplication::palette();
    {
        // The inner block destroys the container before the worker pool is drained below.
        ProviderContainer container{{colorSchemePortalServiceProvider.overrideWithValue(QStringLiteral("org.ravolin.test.NoPortal"))}};
        ASSERT_EQ(container.read(platformBrightnessProvider), Brightness::light);

        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        QApplication::setPalette(dark);
        // The result is kept so that the palette is restored before it is checked; the palette is
        // shared by the whole application and would affect other tests.
        const bool followedToDark = waitUntil([&] { return container.read(platformBrightnessProvider) == Brightness::dark; });
        QApplication::setPalette(original);
        EXPECT_TRUE(followedToDark);
        EXPECT_TRUE(waitUntil([&] { return container.read(platformBrightnessProvider) == Brightness::light; }));
    }
    // The notifier's look for the session bus ends on the worker pool and a later turn.
    workerPool().waitForDone();
    runTask(nextTurn());
}
