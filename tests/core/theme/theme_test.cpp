/*
 * Checks the colour sets, the themes built from them and the scope that hands a theme to a subtree
 * of widgets. The first tests pin fixed colours and halfway blends, and the later ones read the
 * same values back through a scope, so #89898E turns up both as a plain blend and in the middle of
 * a running theme change. The timed test moves a fake clock by hand, so its results don't depend
 * on real time.
 */
#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/brand_colors.h"
#include "core/theme/chat_colors.h"
#include "core/theme/color_math.h"
#include "core/theme/navigation_bar_theme.h"
#include "core/theme/theme_scope.h"
#include "core/util/widget_scope.h"
#include "support/fake_time.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

// Qt writes hex names in lower case and HexArgb puts alpha first, so the result is raised to upper
// case to match the expected strings. Opaque colours drop the alpha: #FFFFFF has six digits, while
// the light shadow #142C2B43 begins with alpha 0x14.
QString hex(const QColor& color) {
    return color.alpha() == 255 ? color.name(QColor::HexRgb).toUpper() : color.name(QColor::HexArgb).toUpper();
}

} // namespace

TEST(AppPalette, HoldsTheColoursOfEachBrightness) {
    struct Case {
        PaletteRole role;
        const char* light;
        const char* dark;
    };
    const Case cases[] = {
        {PaletteRole::background, "#F5F5F8", "#18181E"},
        {PaletteRole::surface, "#FFFFFF", "#202027"},
        {PaletteRole::textPrimary, "#202026", "#F2F2F6"},
        {PaletteRole::accent, "#6869B6", "#9697E5"},
        {PaletteRole::onAccent, "#FFFFFF", "#18181E"},
        {PaletteRole::button, "#6869B6", "#6869B6"},
        {PaletteRole::online, "#389C51", "#65D283"},
        {PaletteRole::danger, "#BB4B59", "#EF7887"},
        {PaletteRole::shadow, "#142C2B43", "#38000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(AppPalette::light().color(c.role)), QString::fromLatin1(c.light)) << c.light;
        EXPECT_EQ(hex(AppPalette::dark().color(c.role)), QString::fromLatin1(c.dark)) << c.dark;
    }
    ASSERT_EQ(AppPalette::light().avatarColors.size(), 5);
    ASSERT_EQ(AppPalette::dark().avatarColors.size(), 5);
    EXPECT_EQ(hex(AppPalette::light().avatarColors[4].foreground), QStringLiteral("#396F8C"));
    EXPECT_EQ(hex(AppPalette::dark().avatarColors[2].background), QStringLiteral("#4B3D21"));
    EXPECT_EQ(hex(ChatColors::light().inputFocusedBorder), QStringLiteral("#C9C8E8"));
    EXPECT_EQ(hex(ChatColors::dark().ownShadow.front().color), QStringLiteral("#40000000"));
    EXPECT_EQ(hex(BrandColors::builtIn().callGlow), QStringLiteral("#A68082D5"));
}

TEST(AppPalette, DimmedColourIsPrimaryTextAtSeventyPercent) {
    const QColor dimmed = AppPalette::dimmedColor(AppPalette::light());
    EXPECT_EQ(dimmed.rgb(), QColor(0x20, 0x20, 0x26).rgb());
    // 0.7 of 255 is 178.5, which an 8-bit alpha can't hold. Both 178 and 179 lie about 0.002 away
    // from 0.7, so the tolerance of 0.003 takes either.
    EXPECT_NEAR(dimmed.alphaF(), 0.7, 0.003);
}

TEST(AppPalette, LerpBlendsEveryColourAndTheAvatarPairs) {
    const AppPalette half = AppPalette::light().lerp(&AppPalette::dark(), 0.5);
    // Channel by channel, red is (0x20 + 0xF2) / 2 = 137, or 0x89, and blue is (0x26 + 0xF6) / 2 =
    // 142, or 0x8E.
    EXPECT_EQ(hex(half.textPrimary), QStringLiteral("#89898E"));
    EXPECT_EQ(hex(half.avatarColors[0].background), QStringLiteral("#849C8F"));
    EXPECT_EQ(AppPalette::light().lerp(nullptr, 0.7), AppPalette::light());
    EXPECT_EQ(AppPalette::light().lerp(&AppPalette::dark(), 1.0), AppPalette::dark());

    // Lists of unequal length are not blended: the nearer end wins.
    AppPalette fewer = AppPalette::dark();
    fewer.avatarColors.removeLast();
    EXPECT_EQ(AppPalette::light().lerp(&fewer, 0.49).avatarColors, AppPalette::light().avatarColors);
    EXPECT_EQ(AppPalette::light().lerp(&fewer, 0.5).avatarColors, fewer.avatarColors);
    // NaN compares false with everything, and the outcome is the other palette's list, as for
    // positions from 0.5 up.
    EXPECT_EQ(AppPalette::light().lerp(&fewer, std::nan("")).avatarColors, fewer.avatarColors);
}

TEST(ChatColors, LerpBlendsShadowsOneByOne) {
    const ChatColors half = ChatColors::light().lerp(&ChatColors::dark(), 0.5);
    ASSERT_EQ(half.otherShadow.size(), 1);
    EXPECT_EQ(half.otherShadow.front().offset, QPointF(0, 4));
    EXPECT_EQ(half.otherShadow.front().blurRadius, 18);
    EXPECT_EQ(hex(half.otherShadow.front().color), QStringLiteral("#21161622"));
}

TEST(AppTheme, MapsThePaletteToColourRoles) {
    const ColorScheme light = AppTheme::light().colorScheme();
    const ColorScheme dark = AppTheme::dark().colorScheme();
    EXPECT_EQ(light.primary, AppPalette::light().accent);
    // The two brightnesses take this role from different palette entries: primary text in light,
    // the background in dark.
    EXPECT_EQ(light.onTertiary, AppPalette::light().textPrimary);
    EXPECT_EQ(dark.onTertiary, AppPalette::dark().background);
    EXPECT_EQ(hex(light.inversePrimary), QStringLiteral("#B4B5F5"));
    EXPECT_EQ(hex(dark.inversePrimary), QStringLiteral("#5354A0"));
    EXPECT_EQ(dark.surfaceContainerHighest, AppPalette::dark().fieldFill);
    EXPECT_EQ(light.surfaceTint.alpha(), 0);

    const QPalette qt = AppTheme::dark().toQPalette();
    EXPECT_EQ(qt.color(QPalette::Window), AppPalette::dark().surface);
    EXPECT_EQ(qt.color(QPalette::Text), AppPalette::dark().textPrimary);
    EXPECT_EQ(qt.color(QPalette::PlaceholderText), AppPalette::dark().textSecondary);
    EXPECT_EQ(qt.color(QPalette::Highlight), AppPalette::dark().accent);
}

// Addresses are compared, not values, so this also shows that forMode hands out the shared theme
// objects and no copies. An explicit mode overrides the platform's brightness, and system follows
// it.
TEST(AppTheme, FollowsTheModeAndThePlatformForSystem) {
    EXPECT_EQ(&AppTheme::forMode(ThemeMode::dark, Brightness::light), &AppTheme::dark());
    EXPECT_EQ(&AppTheme::forMode(ThemeMode::light, Brightness::dark), &AppTheme::light());
    EXPECT_EQ(&AppTheme::forMode(ThemeMode::system, Brightness::dark), &AppTheme::dark());
    EXPECT_EQ(&AppTheme::forMode(ThemeMode::system, Brightness::light), &AppTheme::light());
}

TEST(NavigationBarTheme, SelectedDestinationDependsOnBrightness) {
    const NavigationBarTheme light = appNavigationBarTheme(AppPalette::light(), TextTheme::app(), Brightness::light);
    const NavigationBarTheme dark = appNavigationBarTheme(AppPalette::dark(), TextTheme::app(), Brightness::dark);
    EXPECT_EQ(light.selectedColor, AppPalette::light().accentStrong);
    EXPECT_EQ(light.indicatorColor, AppPalette::light().accentSoft);
    EXPECT_EQ(hex(dark.selectedColor), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(dark.indicatorColor, AppPalette::dark().button);
    EXPECT_EQ(dark.colorFor(false), AppPalette::dark().textSecondary);
    EXPECT_EQ(light.height, 70);
    EXPECT_EQ(light.labelStyleFor(true).weight, QFont::Bold);
    EXPECT_EQ(light.labelStyleFor(false).weight, QFont::DemiBold);
}

TEST(ThemeScope, ThemeWithoutColourSetsFallsBackToTheBuiltInSetsOfItsBrightness) {
    QWidget root;
    auto* child = new QWidget(&root);
    // The scope sits on the root while the lookups start from a child below it, so they have to
    // climb the parents to find it.
    new ThemeScope(&root, AppTheme::withoutColorSets(Brightness::dark));
    EXPECT_EQ(AppPalette::of(child), AppPalette::dark());
    EXPECT_EQ(ChatColors::of(child), ChatColors::dark());
    EXPECT_EQ(BrandColors::of(child), BrandColors::builtIn());

    // A subtree may carry a theme of its own.
    auto* inner = new QWidget(child);
    auto* innermost = new QWidget(inner);
    new ThemeScope(inner, AppTheme::light());
    EXPECT_EQ(AppPalette::of(innermost), AppPalette::light());
    EXPECT_EQ(AppPalette::of(child), AppPalette::dark());

    // A scope leaves with its widget.
    const QWidget* gone = inner;
    delete inner;
    EXPECT_EQ(widgetScopesAt(gone), nullptr);
}

TEST(ThemeScope, ChangesThemeLinearlyOver200Milliseconds) {
    // Declared before the root, so it is destroyed after the scope whose timing depends on it.
    test::FakeTime time;
    QWidget root;
    auto* child = new QWidget(&root);
    auto* scope = new ThemeScope(&root, AppTheme::light(), time, time);
    int changes = 0;
    QObject::connect(scope, &ThemeScope::themeChanged, [&] { ++changes; });

    scope->setTheme(AppTheme::dark());
    // Setting a theme starts the change at its old end, so nothing differs until time moves.
    EXPECT_EQ(AppPalette::of(child), AppPalette::light());

    // Half of the 200 ms gives the same midpoint as lerp at 0.5, and Qt's own palette on the child
    // follows along with the colour sets.
    time.advance(100ms);
    EXPECT_TRUE(scope->isAnimating());
    EXPECT_EQ(hex(AppPalette::of(child).textPrimary), QStringLiteral("#89898E"));
    EXPECT_EQ(hex(AppPalette::of(child).avatarColors[0].background), QStringLiteral("#849C8F"));
    EXPECT_EQ(hex(child->palette().color(QPalette::WindowText)), QStringLiteral("#89898E"));

    time.advance(100ms);
    EXPECT_FALSE(scope->isAnimating());
    EXPECT_EQ(scope->theme(), AppTheme::dark());
    EXPECT_EQ(child->palette().color(QPalette::Window), AppPalette::dark().surface);
    // A change that has ended must leave no timer running. Ten notifications over 200 ms come to
    // one per 20 ms.
    EXPECT_EQ(time.activeTimers(), 0);
    EXPECT_EQ(changes, 10);

    // Turning back half-way through starts from where the change had got to.
    scope->setTheme(AppTheme::light());
    time.advance(100ms);
    scope->setTheme(AppTheme::dark());
    // Read right after the restart, so this is the new starting point: red 0x89, midway between
    // the two themes. The new change takes the full 200 ms again, which puts the text halfway from
    // here to dark after another 100 ms.
    const QColor from = AppPalette::of(child).textPrimary;
    time.advance(100ms);
    EXPECT_EQ(AppPalette::of(child).textPrimary, lerpColor(from, AppPalette::dark().textPrimary, 0.5));
}
