/*
 * Builds the settings controls one by one under a bare UiTestHost and checks their geometry,
 * texts, selection and enabled state. A test hands a control its state through setters such as
 * setCurrent, setBusy or present, and reads clicks back through the callback it gave. The widgets
 * are raw pointers that end up under the host's root, so Qt's parent ownership frees them with it.
 * Geometry and visibility are read only after the root is shown. The section name parser is
 * checked here too, without a widget.
 */
#include "core/ui/divider.h"
#include "core/ui/list_section_row.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/settings_switch.h"
#include "core/ui/themed_text.h"
#include "core/ui/ui_test_host.h"
#include "features/me/delete_account_card.h"
#include "features/me/settings_panel.h"
#include "features/me/settings_section.h"
#include "features/me/settings_section_panels.h"
#include "features/me/settings_section_tile.h"
#include "features/me/theme_chooser.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

TEST(ThemeChooser, StandsInOneRowFrom520PxAndReportsTheTappedMode) {
    // The two widths stand on either side of the breakpoint: at 519 the cards are stacked, at 520
    // they share a row. Each width gets its own host and chooser, because the turn ends with
    // system selected and the next one expects to start from dark.
    for (const auto& [width, sideBySide] : {std::pair{519, false}, std::pair{520, true}}) {
        SCOPED_TRACE(width);
        UiTestHost host;
        // Every reported mode is appended, so comparing the whole list with one entry also shows
        // that a single click reports once.
        QList<ThemeMode> chosen;
        auto* chooser = new ThemeChooser(QStringLiteral("settingsTheme"), ThemeMode::dark,
                                         [&](ThemeMode mode) { chosen << mode; }, &host.root());
        host.root().show();
        // QWidget::heightForWidth gives -1 when a widget has no such height; 400 then stands in so
        // the cards still get room.
        chooser->resize(width, chooser->heightForWidth(width) > 0 ? chooser->heightForWidth(width) : 400);
        // Qt posts layout requests as events. They are delivered here so that the positions read
        // below are those of the new size.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(chooser->isSideBySide(), sideBySide);
        ThemeCard* light = chooser->card(ThemeMode::light);
        ThemeCard* dark = chooser->card(ThemeMode::dark);
        ThemeCard* system = chooser->card(ThemeMode::system);
        EXPECT_EQ(light->objectName(), QStringLiteral("themeCard-light"));
        EXPECT_EQ(system->objectName(), QStringLiteral("themeCard-system"));
        EXPECT_EQ(light->isWide(), sideBySide);
        // The order light, dark, system holds in both arrangements and only the axis changes: x
        // grows at a shared y when wide, y grows at a shared x when stacked.
        if (sideBySide) {
            EXPECT_EQ(light->y(), system->y());
            EXPECT_LT(light->x(), dark->x());
            EXPECT_LT(dark->x(), system->x());
            EXPECT_EQ(light->width(), system->width());
        } else {
            EXPECT_EQ(light->x(), system->x());
            EXPECT_LT(light->y(), dark->y());
            EXPECT_LT(dark->y(), system->y());
        }
        EXPECT_EQ(light->titleLabel()->text(), QStringLiteral("Light"));
        EXPECT_EQ(system->subtitleLabel()->text(), QStringLiteral("Matches your phone"));
        EXPECT_TRUE(dark->isSelected());
        EXPECT_FALSE(light->isSelected());
        QTest::mouseClick(system, Qt::LeftButton);
        EXPECT_EQ(chosen, QList<ThemeMode>{ThemeMode::system});
        // The chooser shows what it is given, not the tap.
        EXPECT_TRUE(dark->isSelected());
        // The new mark and the old one are both read, since setting a current mode must also clear
        // the card that was selected before.
        chooser->setCurrent(ThemeMode::system);
        EXPECT_TRUE(system->isSelected());
        EXPECT_FALSE(dark->isSelected());
    }
}

TEST(DeleteAccountCard, ABusyCardShowsTheSpinnerInPlaceOfTheBinAndKeepsItsLabel) {
    UiTestHost host;
    int presses = 0;
    auto* card = new DeleteAccountCard(QStringLiteral("settingsDeleteAccount"), [&] { ++presses; }, &host.root());
    card->setTexts(QStringLiteral("Delete account"), QStringLiteral("Deletes your profile."), QStringLiteral("Delete account"));
    host.root().resize(400, 200);
    // No layout holds the card, so it gets its size by hand. The clicks below aim at the button's
    // centre and need real geometry.
    card->resize(400, card->sizeHint().height());
    host.root().show();
    DangerOutlinedButton* button = card->button();
    EXPECT_EQ(button->objectName(), QStringLiteral("settingsDeleteAccount"));
    EXPECT_FALSE(button->spinner()->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    // Busy and enabled are set by separate calls, and both are made before the second click. That
    // click must leave the count at 1.
    card->setBusy(true);
    card->setActionEnabled(false);
    EXPECT_TRUE(button->spinner()->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("Delete account"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
}

TEST(SettingsGroup, DrawsADividerBeforeEveryShownRowButTheFirst) {
    UiTestHost host;
    auto* first = new ListSectionRow(AppIcon::mail, QStringLiteral("First"));
    auto* second = new ListSectionRow(AppIcon::lock, QStringLiteral("Second"));
    auto* third = new ListSectionRow(AppIcon::eye, QStringLiteral("Third"));
    auto* group = new SettingsGroup({first, second, third}, &host.root());
    group->setTitle(QStringLiteral("Personal information"));
    host.root().show();
    // Counts the dividers that exist at the time of the call. isVisible is true only if the
    // ancestors are shown as well, so the root has to be shown before this runs.
    const auto shownDividers = [&] {
        int count = 0;
        for (Divider* divider : group->findChildren<Divider*>()) {
            count += divider->isVisible();
        }
        return count;
    };
    EXPECT_EQ(shownDividers(), 2);
    // Shown in capitals, announced as written.
    EXPECT_EQ(group->titleLabel()->accessibleName(), QStringLiteral("Personal information"));
    // The divider count follows the shown rows and not their index. Rows 1, 2, 3 give two; 2, 3
    // give one, because the second row now leads and loses its line; row 2 alone gives none; rows
    // 1, 2 give one again.
    group->setRowShown(first, false);
    EXPECT_EQ(shownDividers(), 1);
    group->setRowShown(third, false);
    EXPECT_EQ(shownDividers(), 0);
    group->setRowShown(first, true);
    EXPECT_EQ(shownDividers(), 1);
}

TEST(SettingsSectionTile, TakesTheSectionsTitleInTheActiveLanguage) {
    for (const bool mongolian : {false, true}) {
        UiTestHost host(mongolian);
        int taps = 0;
        // The second argument starts the tile selected, which is why its title has the accent role
        // until setSelected(false) further down.
        auto* tile = new SettingsSectionTile(SettingsSection::privacy, true);
        tile->setOnTap([&] { ++taps; });
        // The tile is made without a parent; adding it to a layout installed on the root gives it
        // one.
        auto* column = new QVBoxLayout(&host.root());
        column->addWidget(tile);
        // The stretch takes up the spare height of the 300 px root, so the check for at least 48
        // px measures the tile itself and not a tile pulled to fill the column.
        column->addStretch(1);
        host.root().resize(276, 300);
        host.root().show();
        const QString title = mongolian ? QStringLiteral("Нууцлал ба аюулгүй байдал") : QStringLiteral("Privacy and safety");
        EXPECT_EQ(tile->titleLabel()->text(), title);
        EXPECT_EQ(tile->toolTip(), title);
        EXPECT_EQ(tile->titleLabel()->role(), PaletteRole::accentStrong);
        EXPECT_GE(tile->height(), 48);
        QTest::mouseClick(tile, Qt::LeftButton);
        EXPECT_EQ(taps, 1);
        tile->setSelected(false);
        EXPECT_EQ(tile->titleLabel()->role(), PaletteRole::textPrimary);
    }
}

TEST(SettingsSections, ANameIsTakenOnlyWhenItIsExactlyASections) {
    struct Case {
        std::optional<QString> text;
        std::optional<SettingsSection> section;
    };
    // Matching is case sensitive and does not trim: "Privacy" and " privacy" both give no section.
    // A null string and a missing value are separate rows because the parameter is an optional.
    const Case cases[] = {
        {QStringLiteral("account"), SettingsSection::account},
        {QStringLiteral("privacy"), SettingsSection::privacy},
        {QStringLiteral("notifications"), SettingsSection::notifications},
        {QStringLiteral("appearance"), SettingsSection::appearance},
        {QStringLiteral("Privacy"), std::nullopt},
        {QStringLiteral(" privacy"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseSettingsSection(c.text), c.section) << c.text.value_or(QStringLiteral("<none>")).toStdString();
    }
    // Each listed section must parse back from its own name, so one added to settingsSections() is
    // covered here without a new row in the table.
    for (const SettingsSection section : settingsSections()) {
        EXPECT_EQ(parseSettingsSection(settingsSectionName(section)), section);
    }
}

// The guarded rows of the account and privacy panels follow the guard; the list
// switches never do.
TEST(SettingsSectionPanels, TheGuardedControlsWaitWhileTheGuardIsBusyOrCoolingDown) {
    struct Case {
        const char* name;
        bool busy;
        int cooldown;
        bool enabled;
    };
    // Either reason alone is enough to disable the guarded controls. The cooldown is in seconds,
    // as the subtitle check shows: 30 reads "Try again in 30 s".
    const Case cases[] = {
        {"idle", false, 0, true},
        {"busy", true, 0, false},
        {"cooling down", false, 30, false},
    };
    UserAccount account;
    account.id = 7;
    account.email = QStringLiteral("ann@example.com");
    account.displayName = QStringLiteral("Ann");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiTestHost host;
        // The callbacks do nothing, since this test taps nothing and only reads the state that
        // present() leaves.
        SettingsActions actions{};
        actions.setShowPresence = [](bool) {};
        actions.sendPasswordLink = [](const QString&) {};
        actions.deleteAccount = [] {};
        actions.editProfile = [] {};
        actions.openBlocked = [] {};
        actions.setMessages = [](bool) {};
        auto* privacy = new PrivacySettingsPanel(actions);
        auto* accountPanel = new AccountSettingsPanel(actions, nullptr);
        auto* notifications = new NotificationSettingsPanel(actions);
        // The panels are built without a parent and handed to the root here, which then owns them
        // for this turn of the loop.
        for (QWidget* panel : QList<QWidget*>{privacy, accountPanel, notifications}) {
            panel->setParent(&host.root());
        }
        host.root().show();
        SettingsView view;
        view.account = account;
        view.passwordSignIn = true;
        view.busy = c.busy;
        view.cooldown = c.cooldown;
        for (SettingsSectionPanel* panel : {static_cast<SettingsSectionPanel*>(privacy), static_cast<SettingsSectionPanel*>(accountPanel),
                                            static_cast<SettingsSectionPanel*>(notifications)}) {
            panel->present(view);
        }
        // The row and its switch are read separately because both can be tapped to change the
        // value.
        EXPECT_EQ(privacy->presenceRow()->isEnabled(), c.enabled);
        EXPECT_EQ(privacy->presenceSwitch()->isEnabled(), c.enabled);
        EXPECT_EQ(accountPanel->passwordRow()->isEnabled(), c.enabled);
        EXPECT_EQ(accountPanel->deleteCard()->button()->isEnabled(), c.enabled);
        // Only a non-zero cooldown changes the subtitle. In the busy case the row is disabled but
        // keeps its usual text.
        EXPECT_EQ(accountPanel->passwordRow()->subtitleLabel()->text(),
                  c.cooldown ? QStringLiteral("Try again in 30 s") : QStringLiteral("Send a link to choose a new one"));
        // This panel was given the same view as the other two, so an enabled switch here shows
        // that it ignores busy and cooldown.
        auto* messages = notifications->findChild<SettingsSwitch*>(QStringLiteral("settingsNotifyMessagesSwitch"));
        ASSERT_NE(messages, nullptr);
        EXPECT_TRUE(messages->isEnabled());
    }
}

} // namespace
