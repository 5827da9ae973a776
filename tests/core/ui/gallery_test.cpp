/*
 * Builds one tall page from the shared controls and renders it in light and dark, in English and
 * Mongolian, then renders a page inside a dialog card in both themes. Small helpers make a sample
 * photo, rows, avatars and buttons, and galleryPage stacks them in one column. The tests find
 * controls by type or object name, check a few of them and save a picture of the window on each
 * pass. The photo is decoded before the pages are built, and the window is made active before a
 * field is given the focus.
 */
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/theme/app_style.h"
#include "core/ui/brand_mark.h"
#include "core/ui/broken_image_box.h"
#include "core/ui/card_box.h"
#include "core/ui/dialog_card.h"
#include "core/ui/empty_state.h"
#include "core/ui/list_section.h"
#include "core/ui/load_more_error_row.h"
#include "core/ui/loading_view.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/person_tile.h"
#include "core/ui/resized_image_provider.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/search_field.h"
#include "core/ui/section_header.h"
#include "core/ui/segmented_choice.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/test_images.h"
#include "core/ui/themed_text.h"
#include "core/ui/ui_test_host.h"
#include "core/ui/unread_badge.h"
#include "core/ui/user_avatar.h"
#include "support/fake_time.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// Width of the narrowest window the app allows.
constexpr int kNarrowWindow = 420;

// A portrait-like picture: a soft gradient with a round head.
std::shared_ptr<const ImageSource> samplePhoto() {
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor(0xF3, 0xC9, 0x8B));
    sky.setColorAt(1, QColor(0xD9, 0x7B, 0x66));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x5B, 0x3A, 0x29));
    painter.drawEllipse(QPointF(120, 100), 46, 50);
    // The shoulders are centred below the 240 px picture: the ellipse runs from y = 165 to 335,
    // and only the part above the bottom edge is seen.
    painter.drawEllipse(QPointF(120, 250), 95, 85);
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array holds the whole PNG once save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::make_shared<BytesImageSource>(QStringLiteral("gallery-photo"), bytes);
}

// Picks one of two texts written side by side at the call, so the page needs no translation files
// for its sample content.
struct Texts {
    bool mongolian;
    QString pick(const char* english, const char* mongolian) const {
        // The parameter hides the member of the same name, hence this->. The literals hold
        // Cyrillic letters, so they are read as UTF-8.
        return QString::fromUtf8(this->mongolian ? mongolian : english);
    }
};

// Lays the widgets out from the left with 20 px at both sides. The stretch is the last item, at an
// index equal to the number of widgets; a caller that wants its single widget to fill the row
// takes out item 1.
QWidget* row(const QList<QWidget*>& widgets, int spacing = 10) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(20, 6, 20, 6);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return holder;
}

// Without a photo setPhoto is never called, so the avatar stays as its constructor made it from
// the number and name.
UserAvatar* avatar(qint64 number, const QString& name, qreal size, bool online = false,
                   std::shared_ptr<const ImageSource> photo = nullptr) {
    auto* result = new UserAvatar(number, name, size);
    result->setOnline(online);
    if (photo) {
        result->setPhoto(std::move(photo));
    }
    return result;
}

QPushButton* button(const QString& text, ButtonVariant variant, bool enabled = true) {
    auto* result = new QPushButton(text);
    setButtonVariant(result, variant);
    result->setEnabled(enabled);
    return result;
}

// One page built from every shared control, the way feature screens combine them.
QWidget* galleryPage(const Texts& t, const std::shared_ptr<const ImageSource>& photo) {
    // Widgets are made without a parent and get one when a layout takes them in. The finished page
    // has no parent itself, so the caller has to put it in a layout or delete it.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    auto* header = new PageHeaderBar(
        t.pick("Chats", "Чатууд"), t.pick("Messages", "Зурвас"),
        {new RvIconButton(AppIcon::search, t.pick("Search", "Хайх"), [] {}, RvIconButtonVariant::outlined),
         new RvIconButton(AppIcon::add, t.pick("New chat", "Шинэ чат"), [] {}, RvIconButtonVariant::primary)});
    // The test looks the header up by this name, so the two have to change together.
    header->setObjectName(QStringLiteral("galleryHeader"));
    column->addWidget(header);

    auto* searches = new QWidget;
    auto* searchColumn = new QVBoxLayout(searches);
    searchColumn->setContentsMargins(20, 12, 20, 4);
    searchColumn->setSpacing(10);
    searchColumn->addWidget(new SearchField(t.pick("Search chats", "Чат хайх")));
    // One field stays empty and one holds text, so both looks are in the picture. The test also
    // looks for a clear button, which needs a field with text.
    auto* filled = new SearchField(t.pick("Search people", "Хүн хайх"));
    filled->setText(t.pick("Alpha", "Алтан"));
    searchColumn->addWidget(filled);
    column->addWidget(searches);

    column->addWidget(new SectionHeader(t.pick("Recent chats", "Сүүлийн чатууд"),
                                        button(t.pick("See all", "Бүгд"), ButtonVariant::text)));
    auto* section = new ListSection(t.pick("Today", "Өнөөдөр"));
    // Makes one chat row. A count above 0 gets a badge and 0 passes none: the rows below use 3,
    // 120 and 0. The object name is built from the id, so id 1 gives "room-1", which the test
    // searches for.
    const auto tile = [&](qint64 id, const QString& name, const QString& time, const QString& last, int unread,
                          bool online, std::shared_ptr<const ImageSource> picture) {
        auto* result = new PersonTile({.leading = avatar(id, name, 43, online, std::move(picture)),
                                       .title = name,
                                       .trailingText = time,
                                       .subtitle = PersonTile::subtitleText(last),
                                       .badge = unread > 0 ? new UnreadBadge(unread) : nullptr});
        result->setObjectName(QStringLiteral("room-") + QString::number(id));
        result->setOnTap([] {});
        return result;
    };
    section->addRow(tile(1, t.pick("Alpha Beta", "Алтан Болд"), QStringLiteral("12:40"),
                         t.pick("See you tomorrow at the station!", "Маргааш буудал дээр уулзъя!"), 3, true, photo));
    // Tries the tight case: a last message too long for the row together with a three-digit unread
    // count.
    section->addRow(tile(2, t.pick("golf-hotel india", "Гэрэл-Оюу"), t.pick("Yesterday", "Өчигдөр"),
                         t.pick("A long last message that is cut with an ellipsis at the end", "Төгсгөлдөө цэгээр таслагдах урт сүүлийн мессеж"),
                         120, false, nullptr));
    section->addRow(tile(3, t.pick("Kilo Lima", "Өлзий"), QStringLiteral("03.07"), t.pick("Photo", "Зураг"), 0, true, nullptr));
    auto* sectionHolder = row({section}, 0);
    // Item 0 is the section and item 1 the stretch. Without the stretch the section can fill the
    // row, which at a window width of 420 is 420 - 2 * 20 = 380 px.
    sectionHolder->layout()->takeAt(1);
    column->addWidget(sectionHolder);

    column->addWidget(new SectionHeader(t.pick("Avatars and badges", "Аватар ба тэмдэг")));
    auto* compact = new UnreadBadge(7, true);
    // Covers several avatar sizes, with and without the online mark and a photo, and a negative
    // number with dots for a name. The badges go from one digit to 5000, to show how a large count
    // is drawn.
    column->addWidget(row({avatar(4, QStringLiteral("delta"), 30), avatar(5, QStringLiteral("Echo Fox"), 39, true),
                           avatar(6, t.pick("Mike", "Мөнх"), 43, true), avatar(7, QStringLiteral("Oscar Papa"), 78, true, photo),
                           avatar(-1, QStringLiteral("..."), 43), new UnreadBadge(5), new UnreadBadge(5000), compact}));

    column->addWidget(new SectionHeader(t.pick("Buttons", "Товчлуур")));
    column->addWidget(row({button(t.pick("Save", "Хадгалах"), ButtonVariant::filled),
                           button(t.pick("Try again", "Дахин оролдох"), ButtonVariant::tonal),
                           button(t.pick("Cancel", "Болих"), ButtonVariant::outlined)}));
    // Five controls share this row, so the spacing is 4 instead of 10, which saves 4 * 6 = 24 px
    // over the four gaps. One text button is disabled, and the last icon button has no action.
    column->addWidget(row({button(t.pick("Skip", "Алгасах"), ButtonVariant::text),
                           button(t.pick("Sending", "Илгээж байна"), ButtonVariant::filled, false),
                           new RvIconButton(AppIcon::chat, QStringLiteral("chat"), [] {}, RvIconButtonVariant::primarySoft),
                           new RvIconButton(AppIcon::bell, QStringLiteral("bell"), [] {}, RvIconButtonVariant::outlined),
                           new RvIconButton(AppIcon::add, QStringLiteral("off"), nullptr, RvIconButtonVariant::primary)},
                          4));
    // The names of the two languages are not passed through pick: each stays in its own language
    // whatever the page is shown in. The callback does nothing, as the page is only drawn.
    auto* language = new SegmentedChoice(
        QStringLiteral("settingsLanguage"), t.pick("Language", "Хэл"),
        {{QStringLiteral("system"), t.pick("System", "Систем")}, {QStringLiteral("en"), QStringLiteral("English")},
         {QStringLiteral("mn"), QStringLiteral("Монгол")}},
        QStringLiteral("system"), [](const QVariant&) {});
    auto* languageHolder = new QWidget;
    auto* languageLayout = new QVBoxLayout(languageHolder);
    languageLayout->setContentsMargins(20, 8, 20, 8);
    languageLayout->addWidget(language);
    column->addWidget(languageHolder);

    auto* fields = new QWidget;
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(20, 8, 20, 8);
    fieldColumn->setSpacing(10);
    // Three fields show three states: empty with a placeholder, marked as wrong, and focused. The
    // last one only gets its name here, because the test gives it the focus after the window is
    // shown and active.
    auto* email = new QLineEdit;
    email->setPlaceholderText(QStringLiteral("name@example.com"));
    fieldColumn->addWidget(email);
    auto* wrong = new QLineEdit(QStringLiteral("name@example"));
    setFieldError(wrong, true);
    fieldColumn->addWidget(wrong);
    auto* focused = new QLineEdit(t.pick("Focused field", "Идэвхтэй талбар"));
    focused->setObjectName(QStringLiteral("focusedField"));
    fieldColumn->addWidget(focused);
    column->addWidget(fields);

    auto* cardText = new ThemedText(t.pick("Cards hold a group of content on the surface colour with a thin border.",
                                           "Карт нь агуулгыг нимгэн хүрээтэй гадаргуу дээр бүлэглэнэ."),
                                    TextTheme::app().bodyMedium, PaletteRole::textPrimary);
    // Wrapping makes the height of the card depend on its width, which is why the test asks for
    // the page height at a fixed width.
    cardText->setWordWrap(true);
    auto* card = new CardBox(cardText, QMargins(16, 14, 16, 14), 20);
    auto* cardHolder = new QWidget;
    auto* cardLayout = new QVBoxLayout(cardHolder);
    cardLayout->setContentsMargins(20, 8, 20, 8);
    cardLayout->addWidget(card);
    column->addWidget(cardHolder);

    auto* broken = brokenImageBox();
    broken->setFixedSize(96, 64);
    column->addWidget(row({new BrandMark(36), broken}));
    column->addWidget(new SectionHeader(t.pick("States", "Төлөв")));
    auto* empty = new EmptyState(AppIcon::people, t.pick("No friends yet", "Найз алга байна"),
                                 t.pick("Find people you know by their e-mail or phone number.",
                                        "Таньдаг хүмүүсээ имэйл эсвэл утасны дугаараар нь хайгаарай."),
                                 button(t.pick("Find people", "Хүн хайх"), ButtonVariant::filled));
    column->addWidget(empty);
    column->addWidget(new ErrorRetryView(t.pick("Couldn't load chats", "Чатуудыг ачаалж чадсангүй"), [] {}));
    auto* loading = new LoadingView;
    // A fixed height keeps the loading view to a strip of 110 px within the column.
    loading->setFixedHeight(110);
    column->addWidget(loading);
    auto* loadMore = new LoadMoreErrorRow([] {});
    loadMore->setState({false, true});
    column->addWidget(loadMore);
    return page;
}

// Checks the font that is really used: QFontInfo reports the family Qt matched, while the family
// of the QFont is just the one asked for, so a fallback font is noticed. On a null widget the
// ASSERT leaves this helper only, and the test goes on.
void expectAppFont(QWidget* widget, const char* what) {
    ASSERT_NE(widget, nullptr) << what;
    EXPECT_EQ(QFontInfo(widget->font()).family(), QStringLiteral("Manrope")) << what;
}

} // namespace

TEST(Gallery, RendersTheSharedControlsInBothThemesAndLanguages) {
    const auto photo = samplePhoto();
    // Decoded ahead, so that the avatars show it as soon as they are built.
    const auto photo43 = runTask(ResizedImageProvider(photo, 43).load().wait());
    // The sizes 43 and 78 are those of the two avatars that get the photo in galleryPage. An
    // avatar with the photo at another size needs its own decoding here.
    const auto photo78 = runTask(ResizedImageProvider(photo, 78).load().wait());
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            // Declared before the host, so it is destroyed after it and outlives the snack bar
            // host that is given it.
            FakeTime time;
            UiTestHost host(mongolian, dark ? AppTheme::dark() : AppTheme::light());
            auto* layout = new QVBoxLayout(&host.root());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(galleryPage(Texts{mongolian}, photo));
            auto* snacks = new SnackBarHost(&host.root(), time);
            host.root().setFixedWidth(kNarrowWindow);
            host.root().show();
            // The height is what the layout needs at 420 px, so the whole page fits in the picture
            // without scrolling. It can be asked for only after the page is in the layout.
            host.root().resize(kNarrowWindow, host.root().heightForWidth(kNarrowWindow));
            // The field can show its focused look only in an active window, so this comes before
            // setFocus.
            QApplication::setActiveWindow(&host.root());
            host.root().findChild<QLineEdit*>(QStringLiteral("focusedField"))->setFocus();
            snacks->enqueue(mongolian ? QStringLiteral("Хадгалагдлаа") : QStringLiteral("Saved"));
            // Runs the queued microtasks before the controls are checked and the picture is taken.
            drainMicrotasks();

            auto* header = host.root().findChild<PageHeaderBar*>(QStringLiteral("galleryHeader"));
            // The header is used right below, so a missing one ends the whole test, including the
            // passes still to come.
            ASSERT_NE(header, nullptr);
            expectAppFont(header->titleLabel(), "page title");
            // No name is given, so this takes the first push button found in the tree.
            expectAppFont(host.root().findChild<QPushButton*>(), "button");
            expectAppFont(host.root().findChild<QLineEdit*>(QStringLiteral("searchBox")), "search field");
            expectAppFont(host.root().findChild<PersonTile*>(QStringLiteral("room-1"))->titleLabel(), "row title");
            // These two depend on the sample content: the badge on rows with unread chats, the
            // clear button on the search field that holds text.
            EXPECT_NE(host.root().findChild<QWidget*>(QStringLiteral("badge")), nullptr);
            EXPECT_NE(host.root().findChild<QWidget*>(QStringLiteral("searchClear")), nullptr);
            EXPECT_EQ(header->titleLabel()->text(), mongolian ? QStringLiteral("Чатууд") : QStringLiteral("Chats"));

            // Theme and language are both part of the name, so the four passes do not overwrite
            // each other; dark and Mongolian gives gallery-dark-mn.png.
            const QString name = QStringLiteral("/gallery-%1-%2.png")
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                          mongolian ? QStringLiteral("mn") : QStringLiteral("en"));
            EXPECT_TRUE(host.root().grab().save(screenshotFolder() + QLatin1Char('/') + name)) << name.toStdString();
        }
    }
}

TEST(Gallery, RendersAWideWindowPageAsADialogCard) {
    for (const bool dark : {false, true}) {
        UiTestHost host(false, dark ? AppTheme::dark() : AppTheme::light());
        auto* layout = new QVBoxLayout(&host.root());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new QWidget;
        auto* pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(0, 0, 0, 0);
        pageColumn->addWidget(new PageHeaderBar(QStringLiteral("New group"), QStringLiteral("Chats"), {},
                                                new RvIconButton(AppIcon::arrowBack, QStringLiteral("Back"), [] {},
                                                                 RvIconButtonVariant::outlined)));
        auto* search = new SearchField(QStringLiteral("Search friends"));
        auto* searchHolder = row({search}, 0);
        // Takes out the stretch behind the single search field, so that the field can fill the
        // row.
        searchHolder->layout()->takeAt(1);
        pageColumn->addWidget(searchHolder);
        pageColumn->addWidget(new EmptyState(AppIcon::people, QStringLiteral("No friends to add")));
        auto* dialog = new DialogCard(page);
        layout->addWidget(dialog);
        // The root paints the background colour of the theme, so the picture shows the card
        // against it. The palette is copied and changed in one colour, which leaves the others as
        // they were.
        host.root().setAutoFillBackground(true);
        QPalette backdrop = host.root().palette();
        backdrop.setColor(QPalette::Window, AppPalette::of(&host.root()).background);
        host.root().setPalette(backdrop);
        host.root().resize(1100, 760);
        host.root().show();
        const QWidget* card = host.root().findChild<QWidget*>(QStringLiteral("rvDialogCard"));
        ASSERT_NE(card, nullptr);
        // In a window of 1100 by 760 the card leaves 1100 - 560 = 540 px of the width and 760 -
        // 712 = 48 px of the height free.
        EXPECT_EQ(card->size(), QSize(560, 712));
        const QString name = QStringLiteral("/dialog-card-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(host.root().grab().save(screenshotFolder() + QLatin1Char('/') + name));
    }
}
