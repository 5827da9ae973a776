/*
 * Checks the controls of the sign-in pages: the action button, the text and password fields and
 * the legal footer. Each test puts real widgets under a parent that carries a theme and a set of
 * texts, works them with clicks, keys or signals, and reads back what they show. Visibility is
 * only meaningful once the parent is shown, so tests that check it show the host first. Links end
 * in a launcher that records them, put in place through a provider override.
 */
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_scope.h"
#include "core/theme/theme_scope.h"
#include "core/ui/legal_page.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/system_link_launcher.h"
#include "core/ui/themed_text.h"
#include "features/auth/ui/legal_footer.h"
#include "features/auth/ui/password_field.h"
#include "support/wait_until.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// The parent for the widgets under test, with the light theme and English or Mongolian texts. The
// scopes are children of root, which deletes them, and a widget has to be created under root to
// find them.
struct Host {
    explicit Host(bool mongolian = false) : root(std::make_unique<QWidget>()) {
        new ThemeScope(root.get(), AppTheme::light());
        // The two shared_ptr types have no common type of their own, so the first is converted to
        // the base pointer and the conditional takes that type for both.
        new LocalizationsScope(root.get(), mongolian ? std::shared_ptr<const AppLocalizations>(std::make_shared<AppLocalizationsMn>())
                                                     : std::make_shared<AppLocalizationsEn>());
    }
    std::unique_ptr<QWidget> root;
};

// Opens nothing: it keeps the addresses in the order of the calls and reports success for each.
class RecordingLauncher final : public LinkLauncher {
public:
    QCoro::Task<bool> launch(const QUrl& url, LaunchMode) override {
        opened.push_back(url);
        co_return true;
    }
    QList<QUrl> opened;
};

} // namespace

TEST(PrimaryActionButton, PressesOnlyWhenEnabledIdleAndWithoutACountdown) {
    struct Case {
        const char* name;
        bool enabled;
        bool busy;
        int countdown;
        bool pressable;
        QString shown;
        bool spinner;
    };
    // Being busy wins over a countdown: with 5 seconds left the busy button shows its spinner and
    // no text, not "Try again in 5 s". A single second left is enough to block the press.
    const Case cases[] = {
        {"idle", true, false, 0, true, QStringLiteral("Sign in"), false},
        {"one second left", true, false, 1, false, QStringLiteral("Try again in 1 s"), false},
        {"busy during a countdown", true, true, 5, false, QString(), true},
        {"disabled", false, false, 0, false, QStringLiteral("Sign in"), false},
    };
    for (const Case& c : cases) {
        Host host;
        host.root->show();
        int presses = 0;
        auto* button = new PrimaryActionButton(QStringLiteral("Sign in"), [&] { ++presses; }, QStringLiteral("submit"),
                                               AppIcon::arrowForward, host.root.get());
        button->resize(300, 52);
        // A child added to a parent that is already visible stays hidden until it is shown itself,
        // and the spinner could then never count as visible.
        button->show();
        button->setActionEnabled(c.enabled);
        button->setBusy(c.busy);
        button->setCountdown(c.countdown);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(presses, c.pressable ? 1 : 0) << c.name;
        EXPECT_EQ(button->shownText(), c.shown) << c.name;
        EXPECT_EQ(button->spinner()->isVisible(), c.spinner) << c.name;
    }
}

TEST(PrimaryActionButton, TheCountdownReadsInMongolian) {
    Host host(true);
    auto* button = new PrimaryActionButton(QStringLiteral("Нэвтрэх"), [] {}, QStringLiteral("submit"), std::nullopt, host.root.get());
    // The host is never shown here; the countdown text replaces the label as soon as the number is
    // set.
    button->setCountdown(12);
    EXPECT_EQ(button->shownText(), QStringLiteral("12 секундын дараа оролдоно уу"));
}

TEST(PasswordField, StartsObscuredAndTheEyeButtonShowsTheText) {
    Host host;
    auto* field = new PasswordField(QStringLiteral("password"), {QStringLiteral("password")}, {}, std::nullopt, {},
                                    host.root.get());
    host.root->show();
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    auto* toggle = host.root->findChild<QAbstractButton*>(QStringLiteral("showPassword"));
    ASSERT_NE(toggle, nullptr);
    // The tooltip names what the next click will do, not the present state, so it changes together
    // with the echo mode.
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show password"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Hide password"));
}

TEST(FormTextField, ValidatesOnlyWhenAskedAndKeepsTheTextUntilTheNextCheck) {
    Host host;
    auto* field = new FormTextField(QStringLiteral("name"), host.root.get());
    // A validator returns the message to show, or nullopt when the value is fine.
    field->setValidator([](const QString& value) -> std::optional<QString> {
        return value.isEmpty() ? std::optional<QString>(QStringLiteral("Enter a name")) : std::nullopt;
    });
    host.root->show();
    // Typing a letter and clearing it leaves a value the validator refuses, yet no error shows,
    // because nothing has called validate() so far.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("a"));
    field->lineEdit()->clear();
    EXPECT_FALSE(field->errorLine()->isVisible());
    EXPECT_FALSE(field->validate());
    EXPECT_TRUE(field->errorLine()->isVisible());
    EXPECT_EQ(field->errorText(), QStringLiteral("Enter a name"));
    // The value is valid again, but the old message stays until validate() runs and hides it.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Bold"));
    EXPECT_EQ(field->errorText(), QStringLiteral("Enter a name"));
    EXPECT_TRUE(field->validate());
    EXPECT_FALSE(field->errorLine()->isVisible());
}

TEST(LegalFooter, OpensEachPageInTheLanguageOfTheTexts) {
    for (const bool mongolian : {false, true}) {
        // The test keeps its own pointer to the launcher, so it can read the recorded addresses
        // after the override has taken the base pointer.
        auto launcher = std::make_shared<RecordingLauncher>();
        ProviderScope scope({linkLauncherProvider.overrideWithValue(std::static_pointer_cast<LinkLauncher>(launcher))});
        new ThemeScope(&scope, AppTheme::light());
        new LocalizationsScope(&scope, mongolian ? std::shared_ptr<const AppLocalizations>(std::make_shared<AppLocalizationsMn>())
                                                 : std::make_shared<AppLocalizationsEn>());
        auto* footer = new LegalFooter;
        scope.setChild(footer);
        scope.show();
        EXPECT_EQ(footer->objectName(), QStringLiteral("legalNotice"));
        // The signal is sent directly, so the test does not depend on where the link falls in the
        // wrapped text. Its argument is the link's target, which the footer turns into the address
        // of the page.
        emit footer->linkActivated(QStringLiteral("terms"));
        emit footer->linkActivated(QStringLiteral("privacy"));
        // Launching is a coroutine, so the test waits for both addresses; the ASSERT also guards
        // the two index reads below.
        ASSERT_TRUE(waitUntil([&] { return launcher->opened.size() == 2; }));
        const QString lang = mongolian ? QStringLiteral("mn") : QStringLiteral("en");
        EXPECT_EQ(launcher->opened[0], QUrl(QStringLiteral("https://ravolin.invalid/legal/terms?lang=") + lang));
        EXPECT_EQ(launcher->opened[1], QUrl(QStringLiteral("https://ravolin.invalid/legal/privacy?lang=") + lang));
        EXPECT_TRUE(footer->accessibleName().startsWith(mongolian ? QStringLiteral("Үргэлжлүүлснээр") : QStringLiteral("By continuing")));
    }
}

TEST(LegalFooter, ItsHeightAtAWidthFollowsTheLanguageAndTheFont) {
    // These hosts are not shown, and Qt otherwise polishes a widget only when it first appears, so
    // the footer is polished by hand before it is measured.
    const auto footerIn = [](Host& host) {
        auto* footer = new LegalFooter(host.root.get());
        footer->ensurePolished();
        return footer;
    };
    Host host;
    LegalFooter* footer = footerIn(host);
    const int narrow = footer->heightForWidth(120);
    // Asked twice at one width, the height must not change; the later checks ask at that same
    // width after a change, where an old height would show up.
    EXPECT_EQ(footer->heightForWidth(120), narrow);
    EXPECT_GT(narrow, footer->heightForWidth(600));

    // The Mongolian text is longer and takes more lines at the same width.
    Host mongolian(true);
    const int mongolianNarrow = footerIn(mongolian)->heightForWidth(120);
    // If both languages gave the same height, the check after the switch would pass even with a
    // height left over from the English text.
    ASSERT_NE(mongolianNarrow, narrow);
    LocalizationsScope::find(footer)->setTexts(std::make_shared<AppLocalizationsMn>());
    EXPECT_EQ(footer->heightForWidth(120), mongolianNarrow);

    QFont larger = footer->font();
    larger.setPixelSize(24);
    footer->setFont(larger);
    // A new footer that gets the same font before its first measurement gives the height to
    // expect. The last check makes sure that the larger font changes the height at all.
    LegalFooter* fresh = footerIn(mongolian);
    fresh->setFont(larger);
    EXPECT_EQ(footer->heightForWidth(120), fresh->heightForWidth(120));
    EXPECT_GT(footer->heightForWidth(120), mongolianNarrow);
}
