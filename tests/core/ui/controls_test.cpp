/*
 * Checks the shared controls as a user meets them: what they show, how large they are, where they
 * take taps and what they report back. Most tests build a control under a host's root widget,
 * which owns it, then show the root and look up inner parts by object name. Swapping the host's
 * texts while a control is alive shows that its labels follow the language. Snack bars run on a
 * fake clock, and links go through a scripted launcher, so neither waits on real time nor opens a
 * browser.
 */
#include "core/async/run_task.h"
#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/ui/brand_mark.h"
#include "core/ui/card_box.h"
#include "core/ui/dialog_card.h"
#include "core/ui/empty_state.h"
#include "core/ui/load_more_error_row.h"
#include "core/ui/open_external_link.h"
#include "core/ui/person_tile.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/search_field.h"
#include "core/ui/segmented_choice.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "core/ui/ui_test_host.h"
#include "core/ui/unread_badge.h"
#include "support/fake_time.h"
#include "support/log_capture.h"

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;

namespace {

// Whether any of Qt's image format plug-ins is mapped into this process.
bool imagePluginMapped() {
    // On Linux this file lists the libraries mapped into the process, and Qt keeps its image
    // plug-ins in a folder called imageformats, so the path gives them away. Where the file can't
    // be opened the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

} // namespace

TEST(BrandMark, DrawsItsArtworkInBothThemesWithoutLoadingImagePlugins) {
    if (imagePluginMapped()) {
        // A plug-in loaded by an earlier test in the same process may still be mapped, and then
        // the check at the end couldn't tell who loaded it.
        GTEST_SKIP() << "an image plug-in was loaded before the test";
    }
    for (const bool dark : {false, true}) {
        UiTestHost host(false, dark ? AppTheme::dark() : AppTheme::light());
        auto* mark = new BrandMark(40, &host.root());
        host.root().resize(120, 80);
        mark->resize(mark->sizeHint());
        host.root().show();
        // The artwork is square: its height sets its width.
        EXPECT_EQ(mark->sizeHint(), QSize(40, 40)) << dark;
        const QImage drawn = mark->grab().toImage();
        // A picture in the single colour of the top left pixel, so any other colour in the grab
        // makes the two differ. Comparing images also compares size and format, which is why both
        // are copied from the grab; otherwise the two would differ even with nothing drawn.
        const QImage blank = [&] {
            QImage image(drawn.size(), drawn.format());
            image.fill(drawn.pixel(0, 0));
            return image;
        }();
        EXPECT_NE(drawn, blank) << "nothing of the artwork was drawn, dark " << dark;
    }
    // Reading one PNG of its own must not load every image plug-in (and the libraries
    // behind them) on the first screen's path.
    EXPECT_FALSE(imagePluginMapped());
}

TEST(UnreadBadge, ShowsTheCountUpTo99AndNothingBelowOne) {
    struct Case {
        int count;
        const char* shown;
    };
    const Case cases[] = {{-3, ""}, {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {5000, "99+"}};
    // Each count gets a host of its own, so the lookup by name can't find a badge from an earlier
    // case.
    for (const Case& c : cases) {
        UiTestHost host;
        auto* badge = new UnreadBadge(c.count, false, &host.root());
        host.root().show();
        const bool shown = c.count >= 1;
        EXPECT_EQ(UnreadBadge::badgeText(c.count), QString::fromLatin1(c.shown)) << c.count;
        EXPECT_EQ(badge->isVisible(), shown) << c.count;
        // A badge with nothing to show can't be found under its name either, so the name comes and
        // goes with the visibility.
        EXPECT_EQ(host.root().findChild<UnreadBadge*>(QStringLiteral("badge")) == badge, shown) << c.count;
        if (shown) {
            // One digit is narrower than the badge is tall, so the minimum width keeps a badge for
            // "1" from becoming a sliver.
            EXPECT_GE(badge->height(), 19);
            EXPECT_GE(badge->width(), 19);
        }
    }
    // A badge whose count comes later appears then, in its place.
    UiTestHost host;
    auto* badge = new UnreadBadge(0, false, &host.root());
    host.root().show();
    badge->setCount(4);
    EXPECT_TRUE(badge->isVisible());
    badge->setCount(0);
    EXPECT_FALSE(badge->isVisible());
}

TEST(UnreadBadge, AnnouncesTheFullCountInTheActiveLanguage) {
    UiTestHost host;
    auto* badge = new UnreadBadge(5000, true, &host.root());
    host.root().show();
    // The shown text stops at 99+, but the spoken name keeps the real number.
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("5000 unread"));
    EXPECT_GE(badge->height(), 18);
    host.texts().setTexts(mongolianTexts());
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("5000 уншаагүй"));
    // A label set by the caller replaces the counted one entirely.
    badge->setSemanticLabel(QStringLiteral("Many new messages"));
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("Many new messages"));
}

TEST(RvIconButton, TakesTapsAnywhereInA48PixelSquare) {
    UiTestHost host;
    int presses = 0;
    auto* button = new RvIconButton(AppIcon::add, QStringLiteral("New chat"), [&] { ++presses; },
                                    RvIconButtonVariant::primary, &host.root());
    host.root().show();
    EXPECT_EQ(button->size(), QSize(48, 48));
    const QWidget* box = button->findChild<QWidget*>(QStringLiteral("iconButtonBox"));
    ASSERT_NE(box, nullptr);
    // The visible box is 40 pixels wide and centred, so (48 - 40) / 2 leaves 4 pixels on each
    // side. The clicks below hit the first and the last pixel of the square, both outside the box.
    EXPECT_EQ(box->geometry(), QRect(4, 4, 40, 40));
    EXPECT_EQ(button->toolTip(), QStringLiteral("New chat"));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(0, 0));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(47, 47));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(toString(RvIconButtonVariant::primarySoft), QStringLiteral("RvIconButtonVariant.primarySoft"));
}

TEST(RvIconButton, WithoutActionIsFadedShadowlessAndIgnoresTaps) {
    UiTestHost host;
    host.root().resize(200, 100);
    auto* enabled = new RvIconButton(AppIcon::add, QStringLiteral("a"), [] {}, RvIconButtonVariant::primary, &host.root());
    // A null action is what disables the button; there is no separate switch.
    auto* disabled = new RvIconButton(AppIcon::add, QStringLiteral("b"), nullptr, RvIconButtonVariant::primary, &host.root());
    enabled->move(10, 10);
    disabled->move(100, 10);
    host.root().show();
    EXPECT_FALSE(disabled->isEnabled());
    QTest::mouseClick(disabled, Qt::LeftButton);

    // The root is grabbed, not the buttons, so fading and shadow are blended with the real
    // background before pixels are read.
    const QImage shot = host.root().grab().toImage();
    const AppPalette& palette = AppPalette::light();
    // A point of the box away from the icon, and one in the shadow's room below the box.
    const QPoint boxPoint(7, 24);
    // The box covers rows 4 to 43 of the button, so row 46 is below it and still inside the 48
    // pixel widget. The other point lies 3 pixels in from the box's left edge at mid height, clear
    // of the corners too.
    const QPoint belowBox(24, 46);
    EXPECT_EQ(shot.pixelColor(QPoint(10, 10) + boxPoint).rgb(), palette.button.rgb());
    // Fading to 40 percent over the white surface: red goes from 255 towards 104 and ends near
    // 195, blue goes from 255 towards 182 and ends near 226. Painting may round differently, hence
    // the tolerance of 2.
    const QColor faded = lerpColor(palette.surface, palette.button, 0.4);
    const QColor disabledBox = shot.pixelColor(QPoint(100, 10) + boxPoint);
    EXPECT_NEAR(disabledBox.red(), faded.red(), 2);
    EXPECT_NEAR(disabledBox.blue(), faded.blue(), 2);
    // Below the enabled box the shadow darkens the surface; below the disabled one the bare
    // surface has to remain.
    EXPECT_NE(shot.pixelColor(QPoint(10, 10) + belowBox).rgb(), palette.surface.rgb());
    EXPECT_EQ(shot.pixelColor(QPoint(100, 10) + belowBox).rgb(), palette.surface.rgb());
}

TEST(SearchField, ReportsTypingAndClearsOnceWithTheButton) {
    UiTestHost host;
    auto* layout = new QVBoxLayout(&host.root());
    auto* field = new SearchField(QStringLiteral("Search"));
    // The layout hands the field to the root as a child, which is why the lookups below can start
    // from the root.
    layout->addWidget(field);
    QStringList reported;
    field->setOnChanged([&](const QString& text) { reported.append(text); });
    host.root().resize(420, 100);
    host.root().show();
    QLineEdit* box = host.root().findChild<QLineEdit*>(QStringLiteral("searchBox"));
    QAbstractButton* clear = host.root().findChild<QAbstractButton*>(QStringLiteral("searchClear"));
    ASSERT_TRUE(box && clear);
    EXPECT_GE(field->height(), 48);
    EXPECT_FALSE(clear->isVisible());

    QTest::keyClicks(box, QStringLiteral("ab"));
    // Each key press is reported with the whole text so far, not with just the new character.
    EXPECT_EQ(reported, QStringList({QStringLiteral("a"), QStringLiteral("ab")}));
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->size(), QSize(48, 48));
    // QRect counts its right edge as the last pixel inside, so this puts the button flush with the
    // end of the box. The text margin equals the button's width, which keeps typed text from
    // running beneath it; without the button the margin goes back to 14.
    EXPECT_EQ(clear->geometry().right(), box->width() - 1);
    EXPECT_EQ(box->textMargins().right(), 48);

    reported.clear();
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(box->text(), QString());
    // Exactly one report with an empty text: clearing by the button counts as a change made by the
    // user and must not be told twice.
    EXPECT_EQ(reported, QStringList({QString()}));
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(box->textMargins().right(), 14);

    // Text set by the screen is not reported back to it.
    field->setText(QStringLiteral("kept"));
    // The one entry is still the report from clearing. Reporting this text as well could send a
    // screen that sets it in its own handler round in circles.
    EXPECT_EQ(reported.size(), 1);
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->accessibleName(), QStringLiteral("Clear search"));
    host.texts().setTexts(mongolianTexts());
    EXPECT_EQ(clear->accessibleName(), QStringLiteral("Хайлтыг цэвэрлэх"));
}

TEST(LoadMoreErrorRow, ShowsTheStateOfTheNextPage) {
    UiTestHost host;
    int retries = 0;
    auto* row = new LoadMoreErrorRow([&] { ++retries; }, &host.root());
    host.root().show();
    struct Case {
        LoadMoreState state;
        int part;
    };
    // The flags are loading and failed, in that order. Part 0 is the idle row, 1 the loading one
    // and 2 the failure with its retry button. When both flags are set loading wins, so a retry
    // under way hides the old error.
    const Case cases[] = {{{false, false}, 0}, {{true, false}, 1}, {{false, true}, 2}, {{true, true}, 1}};
    for (const Case& c : cases) {
        row->setState(c.state);
        EXPECT_EQ(row->shownPart(), c.part) << c.state.loadingMore << c.state.loadMoreFailed;
    }
    row->setState({false, false});
    // The idle row keeps some height although it has nothing to say.
    EXPECT_EQ(row->height(), 24);

    row->setState({false, true});
    auto* retry = row->findChild<QPushButton*>(QStringLiteral("loadMoreRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->text(), QStringLiteral("Try again"));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    const auto texts = row->findChildren<ThemedText*>();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->text(), QStringLiteral("Couldn't load more"));
}

TEST(ErrorRetryView, OffersTryAgainOnlyWithARetryAction) {
    UiTestHost host;
    auto* withoutRetry = new ErrorRetryView(QStringLiteral("Couldn't load chats"), nullptr, AppIcon::chat, &host.root());
    int retries = 0;
    auto* withRetry = new ErrorRetryView(QStringLiteral("Couldn't load chats"), [&] { ++retries; }, AppIcon::chat, &host.root());
    host.root().show();
    // Without an action the button isn't created at all, so a lookup finds nothing, not even a
    // hidden one.
    EXPECT_TRUE(withoutRetry->findChildren<QPushButton*>().isEmpty());
    EXPECT_EQ(withoutRetry->titleLabel()->role(), PaletteRole::textSecondary);
    // Asks whether the label itself is hidden, leaving aside whether the window around it is on
    // screen.
    EXPECT_FALSE(withoutRetry->messageLabel()->isVisibleTo(withoutRetry));

    ASSERT_NE(withRetry->retryButton(), nullptr);
    EXPECT_EQ(withRetry->retryButton()->text(), QStringLiteral("Try again"));
    QTest::mouseClick(withRetry->retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    host.texts().setTexts(mongolianTexts());
    EXPECT_EQ(withRetry->retryButton()->text(), QStringLiteral("Дахин оролдох"));
}

TEST(EmptyState, TitleIsStrongOnlyAboveAMessage) {
    UiTestHost host;
    auto* state = new EmptyState(AppIcon::people, QStringLiteral("No friends yet"), QStringLiteral("Find people you know"),
                                 nullptr, &host.root());
    // The root isn't shown in this test: role and text style can be read without painting.
    EXPECT_EQ(state->titleLabel()->role(), PaletteRole::textPrimary);
    EXPECT_EQ(state->titleLabel()->textStyle().weight, QFont::ExtraBold);
    // Removing the message later has to restyle the title as well, since it then stands alone as
    // quiet text.
    state->setMessage(QString());
    EXPECT_EQ(state->titleLabel()->role(), PaletteRole::textSecondary);
    EXPECT_EQ(state->titleLabel()->textStyle().weight, QFont::DemiBold);
}

TEST(SegmentedChoice, RunsSideBySideOnlyWhenEveryLabelFits) {
    UiTestHost host;
    auto* layout = new QVBoxLayout(&host.root());
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QVariant> chosen;
    auto* choice = new SegmentedChoice(QStringLiteral("settingsLanguage"), QStringLiteral("Language"),
                                       {{QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("mn"), QStringLiteral("Монгол")}},
                                       QStringLiteral("en"), [&](const QVariant& value) { chosen.append(value); });
    layout->addWidget(choice);
    layout->addStretch(1);
    host.root().resize(420, 300);
    host.root().show();
    EXPECT_EQ(host.root().findChild<SegmentedChoice*>(QStringLiteral("settingsLanguage")), choice);
    EXPECT_TRUE(choice->isHorizontal());
    EXPECT_EQ(choice->height(), 48);

    host.root().resize(120, 300);
    // The resize makes the choice switch direction, which changes the height it asks for. Pending
    // events and the layout are run by hand so that the new height is in place before it is
    // measured.
    QApplication::processEvents();
    layout->activate();
    EXPECT_FALSE(choice->isHorizontal());
    // Stacked, the two segments need more than their own two rows of 48.
    EXPECT_GT(choice->height(), 2 * 48);

    QTest::mouseClick(choice->findChild<QAbstractButton*>(QStringLiteral("segment-mn")), Qt::LeftButton);
    EXPECT_EQ(chosen, QList<QVariant>({QStringLiteral("mn")}));
    // The choice updates its own selection on a click and doesn't wait for the callback to set it.
    EXPECT_EQ(choice->selected(), QVariant(QStringLiteral("mn")));

    const QFont font = TextTheme::app().labelLarge.font();
    const int englishWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("English"));
    // Segments share the width equally, so the longest label decides for all of them: each half
    // needs the width of "English" plus 26. Two pixels less in total leaves each half one pixel
    // short, although the narrow "x" has plenty to spare.
    EXPECT_TRUE(SegmentedChoice::fitsSideBySide({QStringLiteral("English"), QStringLiteral("x")}, font, 2 * (englishWidth + 26)));
    EXPECT_FALSE(SegmentedChoice::fitsSideBySide({QStringLiteral("English"), QStringLiteral("x")}, font, 2 * (englishWidth + 26) - 2));
}

TEST(PersonTile, IsATapTargetRowWithTheTitleCutToFit) {
    UiTestHost host;
    auto* layout = new QVBoxLayout(&host.root());
    int taps = 0;
    int longPresses = 0;
    // The callbacks are set afterwards, so the tile is built here from content alone, with nothing
    // in the leading place.
    auto* tile = new PersonTile({.leading = nullptr,
                                 .title = QStringLiteral("A title far too long to fit into such a narrow row of a list"),
                                 .trailingText = QStringLiteral("12:40"),
                                 .subtitle = PersonTile::subtitleText(QStringLiteral("Last message"))});
    tile->setObjectName(QStringLiteral("person-7"));
    tile->setOnTap([&] { ++taps; });
    tile->setOnLongPress([&] { ++longPresses; });
    layout->addWidget(tile);
    host.root().resize(240, 100);
    host.root().show();
    EXPECT_GE(tile->height(), 48);
    // The label is narrower than its text would like, which shows that the title gives way and the
    // time at the end keeps its place.
    EXPECT_LT(tile->titleLabel()->width(), tile->titleLabel()->sizeHint().width());
    EXPECT_TRUE(tile->trailingTextLabel()->isVisible());
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(5, 5));
    // A context menu request, such as a right click, counts as a long press. The event is sent,
    // not posted, so it is handled before the counters are read, and the tap counter shows that it
    // isn't taken for a tap too.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), tile->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(tile, &menu);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(longPresses, 1);
}

TEST(DialogCard, CentresTheCardWithinItsMarginsAndLimits) {
    struct Case {
        QSize area;
        QRect card;
    };
    // The width stops at 560 and the rest is split evenly: (1280 - 560) / 2 = 360. The largest
    // area leaves 40 above and below, and the others use margins of 24: 600 - 2 * 24 = 552 in
    // height, and 420 - 2 * 24 = 372 in width where 560 doesn't fit.
    const Case cases[] = {
        {{1280, 800}, {360, 40, 560, 720}},
        {{1100, 600}, {270, 24, 560, 552}},
        {{420, 600}, {24, 24, 372, 552}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DialogCard::cardGeometry(c.area), c.card) << c.area.width() << "x" << c.area.height();
    }
    UiTestHost host;
    // Made without a parent, because the dialog moves the page into its card; from then on it is
    // destroyed with the card.
    auto* page = new QWidget;
    auto* dialog = new DialogCard(page, &host.root());
    dialog->resize(1280, 800);
    host.root().show();
    QWidget* card = host.root().findChild<QWidget*>(QStringLiteral("rvDialogCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->geometry(), QRect(360, 40, 560, 720));
    EXPECT_EQ(page->parentWidget(), card);
    EXPECT_EQ(page->size(), QSize(560, 720));
}

TEST(SnackBarHost, ShowsSnackBarsInTurnForFourSecondsEach) {
    // Declared before the host, so the clock is still there when the host takes the snack bars
    // down with it.
    FakeTime time;
    UiTestHost host;
    host.root().resize(420, 600);
    auto* screen = new QWidget(&host.root());
    auto* snacks = new SnackBarHost(&host.root(), time);
    host.root().show();

    // The screen is a sibling of the snack bar host, not its parent, so the host has to be found
    // from the screen by way of their common root.
    showSnackText(screen, QStringLiteral("Saved"));
    showSnackText(screen, QStringLiteral("Sent"));
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Saved"));
    EXPECT_EQ(snacks->waitingCount(), 1);
    EXPECT_TRUE(snacks->isVisible());
    // The bar ends 16 pixels above the root's lower edge; the extra 1 is there because QRect
    // counts its bottom as the last row inside.
    EXPECT_EQ(snacks->geometry().bottom(), 600 - 16 - 1);

    time.advance(3999ms);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Saved"));
    // The millisecond that completes the four seconds brings on the waiting text, which gets four
    // seconds of its own from this moment.
    time.advance(1ms);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Sent"));
    time.advance(4s);
    EXPECT_EQ(snacks->currentText(), QString());
    EXPECT_FALSE(snacks->isVisible());

    showSnackText(screen, QStringLiteral("Saved"));
    // A toast doesn't queue: it takes the place of the text on show, and that text doesn't return
    // when the toast's time is over.
    showToast(screen, QStringLiteral("Couldn't send"), true);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't send"));
    EXPECT_EQ(snacks->currentTone(), SnackBarHost::Tone::error);
    time.advance(4s);
    EXPECT_EQ(snacks->currentText(), QString());
    EXPECT_EQ(time.activeTimers(), 0);
}

TEST(SnackBarHost, NothingShowsForAGoneScreenOrWithoutHost) {
    UiTestHost host;
    QPointer<QWidget> gone = new QWidget(&host.root());
    // QPointer turns null when its widget dies, so the calls below receive a null screen and must
    // return quietly.
    delete gone.data();
    showSnackText(gone, QStringLiteral("lost"));
    showToast(gone, QStringLiteral("lost"));
    auto* orphan = new QWidget(&host.root());
    showSnackText(orphan, QStringLiteral("nowhere"));
    showToast(orphan, QStringLiteral("nowhere"));
    // Asking for a snack bar must not create a host where there is none.
    EXPECT_EQ(host.root().findChild<SnackBarHost*>(), nullptr);
}

namespace {

// Stands in for the system's browser: it plays one fixed outcome and keeps the addresses it was
// given. Refusing and failing are separate, since the first returns false and the second throws,
// and the caller treats them differently.
class ScriptedLauncher final : public LinkLauncher {
public:
    enum class Outcome { opened, refused, fails };
    explicit ScriptedLauncher(Outcome outcome) : m_outcome(outcome) {}

    QCoro::Task<bool> launch(const QUrl& url, LaunchMode) override {
        // Noted before the outcome is played, so a launch that throws is counted as well.
        launched.append(url);
        if (m_outcome == Outcome::fails) {
            throw StateError(QStringLiteral("no browser"));
        }
        co_return m_outcome == Outcome::opened;
    }
    QList<QUrl> launched;

private:
    Outcome m_outcome;
};

// Passed as a function, so the address is built with the language active at the moment of opening
// and not earlier.
QUrl termsPage(const QString& languageCode) {
    return QUrl(QStringLiteral("https://ravolin.example/legal/terms?lang=") + languageCode);
}

} // namespace

TEST(OpenExternalLink, OpensThePageInTheActiveLanguageAndTellsWhenItCannot) {
    struct Case {
        ScriptedLauncher::Outcome outcome;
        bool mongolian;
        const char* snack;
        bool logged;
    };
    // A refusal and an exception both tell the user, but the exception alone is logged. The last
    // case runs in Mongolian to show that the address and the message both follow the language.
    const Case cases[] = {
        {ScriptedLauncher::Outcome::opened, false, "", false},
        {ScriptedLauncher::Outcome::refused, false, "Couldn't open the link", false},
        {ScriptedLauncher::Outcome::fails, true, "Холбоосыг нээж чадсангүй", true},
    };
    // Clock, log and host are new for each case, so a message left from one can't satisfy the
    // next.
    for (const Case& c : cases) {
        FakeTime time;
        LogCapture log;
        UiTestHost host(c.mongolian);
        auto* snacks = new SnackBarHost(&host.root(), time);
        auto* screen = new QWidget(&host.root());
        auto launcher = std::make_shared<ScriptedLauncher>(c.outcome);
        runTask(openExternalLink(screen, launcher, termsPage));
        ASSERT_EQ(launcher->launched.size(), 1);
        EXPECT_EQ(launcher->launched.front(), termsPage(c.mongolian ? QStringLiteral("mn") : QStringLiteral("en")));
        // Read as UTF-8 because one of the expected messages is Cyrillic, which Latin-1 would
        // garble.
        EXPECT_EQ(snacks->currentText(), QString::fromUtf8(c.snack));
        // The expected entry names the type of the exception.
        EXPECT_EQ(log.contains(QStringLiteral("link not opened (StateError)")), c.logged) << log.joined().toStdString();
    }
}

// Guards against stale measures. A label is measured, changed and measured again, and the result
// is held against a label that went through the same change without being measured before. If
// something were remembered from the first round and not dropped, the two would differ.
TEST(ThemedText, ItsMeasuresFollowEveryChangeOfTheTextItsStyleAndItsWrapping) {
    struct Case {
        const char* name;
        std::function<void(ThemedText&)> change;
    };
    const Case cases[] = {
        {"text", [](ThemedText& text) { text.setText(QStringLiteral("Sign in to your account and carry on where you left")); }},
        {"style", [](ThemedText& text) { text.setTextStyle(TextStyle(22, QFont::Bold)); }},
        {"line height alone", [](ThemedText& text) { text.setTextStyle(TextTheme::app().bodyMedium.withHeight(3)); }},
        {"capitals", [](ThemedText& text) { text.setUpperCase(true); }},
        {"line cap", [](ThemedText& text) { text.setMaxLines(1); }},
        {"no wrapping", [](ThemedText& text) { text.setWordWrap(false); }},
        {"font set from outside",
         [](ThemedText& text) {
             // Goes through QWidget's own setter and not through the text style, so it covers a
             // change the label isn't told about by its own methods.
             QFont font = text.font();
             font.setPixelSize(30);
             text.setFont(font);
         }},
    };
    const auto made = [] {
        auto* text = new ThemedText(QStringLiteral("Sign in to your account"), TextTheme::app().bodyMedium, PaletteRole::textPrimary);
        text->setWordWrap(true);
        return std::unique_ptr<ThemedText>(text);
    };
    // The size hint and the heights at a few widths, each asked for twice.
    const auto measures = [](const ThemedText& text) {
        // The second request for a width may be answered from memory, so both answers go into the
        // list and both have to be right.
        QList<int> all{text.sizeHint().width(), text.sizeHint().height()};
        for (const int width : {60, 120, 400}) {
            all << text.heightForWidth(width) << text.heightForWidth(width);
        }
        return all;
    };
    for (const Case& c : cases) {
        const auto text = made();
        const QList<int> before = measures(*text);
        c.change(*text);
        const auto fresh = made();
        c.change(*fresh);
        // First makes sure that the change alters the measures at all. If it didn't, the
        // comparison after it would hold even for a label that kept its old values.
        ASSERT_NE(measures(*fresh), before) << c.name;
        EXPECT_EQ(measures(*text), measures(*fresh)) << c.name;
    }
}
