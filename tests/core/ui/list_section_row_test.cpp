/*
 * Checks settings rows, their switch and the addresses of the legal pages. A small fixture builds
 * one row, lays it out at a chosen width and counts its taps, and the row tests compare what the
 * row reports with the real geometry of its labels. They cover where the value goes, when a
 * chevron is shown and what disabling does. The switch test shows that a click only asks for a
 * change, and the last test checks the path and language of each address.
 */
#include "core/ui/legal_page.h"
#include "core/ui/list_section_row.h"
#include "core/ui/settings_switch.h"
#include "core/ui/themed_text.h"
#include "core/ui/ui_test_host.h"

#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// A row of the given parts, laid out at width.
struct RowOnScreen {
    // The row is a child of the root of this host, so the host has to live as long as the row is
    // used.
    UiTestHost host;
    ListSectionRow* row = nullptr;
    int taps = 0;

    RowOnScreen(int width, const QString& value, bool tappable, bool trailingSwitch, bool danger = false) {
        row = new ListSectionRow(AppIcon::mail, QStringLiteral("Email"), &host.root());
        row->setValue(value);
        row->setDanger(danger);
        if (tappable) {
            // The callback holds the address of this object, so a RowOnScreen must stay where it
            // was built and not be copied or moved.
            row->setOnTap([this] { ++taps; });
        }
        if (trailingSwitch) {
            row->setTrailing(new SettingsSwitch(true, [](bool) {}));
        }
        host.root().resize(width, 200);
        // No layout manages the row, so it is given the height it asks for at this width. The
        // labels can be measured only after that.
        row->setGeometry(0, 0, width, row->heightForWidth(width));
        host.root().show();
    }

    // Reads the placement from the labels themselves: the value starts to the right of the title
    // and above its bottom edge. This makes it a check independent of valueBelowTitle.
    bool valueAtEnd() const {
        return row->valueLabel()->geometry().left() > row->titleLabel()->geometry().right() &&
               row->valueLabel()->geometry().top() < row->titleLabel()->geometry().bottom();
    }
    // The text is cut when the label is narrower than the full text in the label's own font.
    bool valueElided() const {
        return row->valueLabel()->width() < QFontMetrics(row->valueLabel()->textStyle().font()).horizontalAdvance(row->valueLabel()->text());
    }
};

TEST(ListSectionRow, PlacesTheValueAtTheEndOnlyWhileTheTitleKeepsItsRoom) {
    const QString shortValue = QStringLiteral("Ann");
    const QString longValue = QStringLiteral("ann.lee.from.the.mountain.trail.club@example.com");
    struct Case {
        const char* name;
        int width;
        QString value;
        bool tappable;
        bool trailingSwitch;
        bool below;
    };
    // The last two cases differ only in the switch, so it alone moves "Allowed" from beside the
    // title to below it.
    const Case cases[] = {
        {"a short value beside the title", 420, shortValue, true, false, false},
        {"a short value beside a switch", 420, shortValue, false, true, false},
        // Wider than 0.4 of the row.
        {"a long value", 420, longValue, false, false, true},
        {"a long value beside a switch", 420, longValue, false, true, true},
        // The switch takes 0.4 of the row, which leaves the title less than 96 px.
        {"a medium value beside a switch on a narrow row", 260, QStringLiteral("Allowed"), false, true, true},
        {"the same value without the switch", 260, QStringLiteral("Allowed"), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowOnScreen shown(c.width, c.value, c.tappable, c.trailingSwitch);
        EXPECT_EQ(shown.row->valueBelowTitle(), c.below);
        EXPECT_EQ(shown.valueAtEnd(), !c.below);
        if (c.below) {
            EXPECT_GE(shown.row->valueLabel()->geometry().top(), shown.row->titleLabel()->geometry().bottom());
            // One line, cut with an ellipsis when it does not fit.
            EXPECT_EQ(shown.row->valueLabel()->height(), shown.row->valueLabel()->sizeHint().height());
        }
        EXPECT_GE(shown.row->height(), 48);
    }
    RowOnScreen tooLong(420, longValue, false, true);
    EXPECT_TRUE(tooLong.valueElided());
}

TEST(ListSectionRow, ShowsAChevronOnlyOnATappablePlainRowWithoutATrailingControl) {
    struct Case {
        const char* name;
        bool tappable;
        bool trailingSwitch;
        bool danger;
        bool chevron;
    };
    const Case cases[] = {
        {"tappable", true, false, false, true},
        {"with a value but no tap action", false, false, false, false},
        {"tappable with a switch", true, true, false, false},
        {"a tappable danger row", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowOnScreen shown(420, QStringLiteral("Ann"), c.tappable, c.trailingSwitch, c.danger);
        EXPECT_EQ(shown.row->showsChevron(), c.chevron);
        // Clicks near the left edge, away from the end of the row, where a switch would take the
        // click for itself. A row without a chevron still counts the tap if it has an action.
        QTest::mouseClick(shown.row, Qt::LeftButton, {}, QPoint(30, shown.row->height() / 2));
        EXPECT_EQ(shown.taps, c.tappable ? 1 : 0);
        EXPECT_EQ(shown.row->titleLabel()->role(), c.danger ? PaletteRole::danger : PaletteRole::textPrimary);
    }
}

TEST(ListSectionRow, ADisabledRowIsDrawnAtHalfStrengthAndTakesNoTaps) {
    RowOnScreen shown(420, QString(), true, true);
    shown.row->setEnabled(false);
    // The dimming is a graphics effect on the row, so it covers the labels and the switch
    // together.
    auto* dimmed = qobject_cast<QGraphicsOpacityEffect*>(shown.row->graphicsEffect());
    ASSERT_NE(dimmed, nullptr);
    EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.5);
    QTest::mouseClick(shown.row, Qt::LeftButton, {}, QPoint(30, shown.row->height() / 2));
    EXPECT_EQ(shown.taps, 0);
    // Its switch goes with it.
    EXPECT_FALSE(shown.row->trailing()->isEnabled());

    shown.row->setEnabled(true);
    // Enabling the row has to remove the effect, not just set it to full opacity. The count then
    // goes from 0 to 1, so the tap made while disabled was dropped and not kept for later.
    EXPECT_EQ(shown.row->graphicsEffect(), nullptr);
    QTest::mouseClick(shown.row, Qt::LeftButton, {}, QPoint(30, shown.row->height() / 2));
    EXPECT_EQ(shown.taps, 1);
}

TEST(SettingsSwitch, AsksForTheOtherValueAndShowsOnlyTheValueItIsGiven) {
    UiTestHost host;
    QList<bool> asked;
    auto* control = new SettingsSwitch(true, [&](bool value) { asked << value; }, &host.root());
    host.root().show();
    QTest::mouseClick(control, Qt::LeftButton);
    // The switch shows true, so a click asks for false.
    EXPECT_EQ(asked, QList<bool>{false});
    // Until its owner stores the change, the switch shows what is stored.
    EXPECT_TRUE(control->value());
    control->setValue(false);
    QTest::mouseClick(control, Qt::LeftButton);
    // The second click starts from false and asks for true. The list holds just the two clicks, so
    // setValue does not call the callback.
    EXPECT_EQ(asked, (QList<bool>{false, true}));
    EXPECT_FALSE(control->value());

    // An empty callback disables the switch, and the click after it adds nothing to the list.
    control->setOnChanged({});
    EXPECT_FALSE(control->isEnabled());
    QTest::mouseClick(control, Qt::LeftButton);
    EXPECT_EQ(asked.size(), 2);
}

TEST(LegalPage, TheAddressCarriesTheLanguageOfTheTexts) {
    // Each pair is the language asked for and the one expected in the address; French has no texts
    // of its own here and falls back to English.
    for (const auto& [code, lang] : {std::pair{"mn", "mn"}, std::pair{"en", "en"}, std::pair{"fr", "en"}}) {
        for (const LegalPage page : {LegalPage::terms, LegalPage::privacy}) {
            const QUrl url = legalPageUrl(page, QString::fromLatin1(code));
            EXPECT_EQ(url.path(), page == LegalPage::terms ? QStringLiteral("/legal/terms") : QStringLiteral("/legal/privacy"));
            EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("lang")), QString::fromLatin1(lang)) << code;
        }
    }
}

} // namespace
