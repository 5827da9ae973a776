/*
 * Finds people from the phone's contacts: the page, the views it shows and the card that leads to
 * it. ContactsMatchScreen watches contactsMatchNotifierProvider, and rebuild() swaps in a body for
 * the current state: intro, loading, missing permission, failure or results. Buttons in a body
 * call the notifier, whose next state brings the next body. Row actions run beside this: m_busy
 * holds the users with a call under way, and showBusy() switches their buttons in place without
 * building the body again.
 */
#include "features/people/ui/contacts_match_screen.h"

#include "core/async/detach.h"
#include "core/async/outcome_of.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_error.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/card_box.h"
#include "core/ui/empty_state.h"
#include "core/ui/lazy_row_list.h"
#include "core/ui/loading_view.h"
#include "core/ui/navigation.h"
#include "core/ui/page_visibility.h"
#include "core/ui/person_tile.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "core/util/retry_wait_text.h"
#include "features/media/media_cache_manager.h"
#include "features/people/address_book.h"
#include "features/people/contacts_matcher.h"
#include "features/people/ui/people_buttons.h"
#include "features/people/ui/people_list.h"
#include "features/people/ui/people_page_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The height of a matched contact's row.
constexpr int kRowHeight = 76;
// The diameter of a row's avatar.
constexpr int kAvatar = 44;
// The side of an intro point's icon square.
constexpr int kPointSquare = 40;

// Chooses by the texts object and not by a widget, so contactsRateLimitText() can work without
// one.
QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

// An exception_ptr shows its type only when rethrown, so the failure is thrown and caught here.
// The result is empty for an ApiError without a wait and for other exceptions. The failure must
// not be null, as rethrowing a null pointer is undefined.
std::optional<std::chrono::milliseconds> uncappedWait(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        if (error.retryAfterUncapped()) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(*error.retryAfterUncapped());
        }
    } catch (...) {
    }
    return std::nullopt;
}

// Tells an address book failure from the rest by rethrowing it; the pointer must not be null here
// either.
bool isAddressBookFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AddressBookError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// An icon on a soft rounded square.
class IconSquare final : public QWidget {
public:
    IconSquare(AppIcon icon, int side, QWidget* parent = nullptr) : QWidget(parent), m_icon(icon) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent*) override {
        // The palette is looked up at each paint, so new colours need no more than a repaint.
        const AppPalette& palette = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accentSoft);
        // Sizes follow from the side: at 40 the corner radius is 10 and the icon is 22 wide, 9
        // from each edge; at 72 the radius is 18 and the icon 39.6.
        painter.drawRoundedRect(QRectF(rect()), width() / 4.0, width() / 4.0);
        const qreal icon = width() * 0.55;
        paintAppIcon(painter, m_icon, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), palette.accent);
    }

private:
    AppIcon m_icon;
};

// Centres a view in a vertically scrolling area.
QWidget* centredScroll(QWidget* view) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(24, 16, 24, 16);
    // The stretches above and below share the spare height and so keep the view in the middle.
    // When the view is taller than the area they shrink to nothing and it scrolls.
    column->addStretch(1);
    // The layout moves the view under holder even if it was made with another parent. Deleting the
    // returned scroll area therefore deletes the view too.
    column->addWidget(view);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(holder);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

} // namespace

// Names the wait when the failure carries one that retryWaitText() can put into words, and
// otherwise says "later". failedBody() uses it for a run that gave no results; a run with some
// results has its own wording in resultsBody().
QString contactsRateLimitText(const AppLocalizations& texts, const std::exception_ptr& failure) {
    if (const std::optional<QString> wait = retryWaitText(texts, uncappedWait(failure))) {
        return pick(texts, u"You've checked your contacts too many times today. Try again "_s + *wait + u"."_s,
                    u"Өнөөдөр харилцагчдаа хэт олон удаа шалгалаа. "_s + *wait + u" дахин оролдоно уу."_s);
    }
    return pick(texts, u"You've checked your contacts too many times today. Please try again later."_s,
                u"Өнөөдөр харилцагчдаа хэт олон удаа шалгалаа. Дараа дахин оролдоно уу."_s);
}

// ---- Views --------------------------------------------------------------------------

ContactsIntroView::ContactsIntroView(std::function<void()> onContinue, std::function<void()> onSkip, QWidget* parent)
    : QWidget(parent) {
    // The texts are set once, here. A new language reaches them because
    // ContactsMatchScreen::rebuild() then makes a new view.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(14);
    auto* badge = new IconSquare(AppIcon::contacts, 72, this);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto* headline = new ThemedText(localizedText(this, u"Find friends who already use Ravolin"_s, u"Ravolin хэрэглэдэг найзуудаа олоорой"_s),
                                    TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary, this);
    headline->setWordWrap(true);
    headline->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(headline);
    struct Point {
        QString key;
        AppIcon icon;
        QString english;
        QString mongolian;
    };
    const QList<Point> points{
        {u"introNumbers"_s, AppIcon::dialpad, u"Only the phone numbers in your contacts are read. Their names stay on your phone."_s,
         u"Зөвхөн харилцагчдын тань утасны дугаарыг уншина. Нэр нь таны утсанд үлдэнэ."_s},
        {u"introHttps"_s, AppIcon::lock, u"The numbers are sent over a secure connection (HTTPS), only to find matches."_s,
         u"Дугаарыг зөвхөн тааруулахын тулд хамгаалалттай холболтоор (HTTPS) илгээнэ."_s},
        {u"introNotStored"_s, AppIcon::cloudOff, u"Ravolin never stores your contacts' numbers on its servers."_s,
         u"Ravolin таны харилцагчдын дугаарыг сервертээ хэзээ ч хадгалахгүй."_s},
        {u"introOnTap"_s, AppIcon::touch, u"This happens only when you tap Continue, never automatically or in the background."_s,
         u"Үүнийг зөвхөн та «Үргэлжлүүлэх» дарахад хийнэ. Автоматаар эсвэл далд хэзээ ч илгээхгүй."_s},
    };
    // A point's key becomes the object name of its row; the text wraps beside an icon that stays
    // at the top.
    for (const Point& point : points) {
        auto* row = new QWidget(this);
        row->setObjectName(point.key);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(14);
        line->addWidget(new IconSquare(point.icon, kPointSquare, row), 0, Qt::AlignTop);
        auto* text = new ThemedText(localizedText(this, point.english, point.mongolian), TextStyle(14), PaletteRole::textPrimary, row);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        column->addWidget(row);
    }
    auto* note = new ThemedText(localizedText(this, u"You can skip this and search by email or phone number instead."_s,
                                              u"Үүнийг алгасаад имэйл эсвэл утасны дугаараар хайж болно."_s),
                                TextStyle(13), PaletteRole::textSecondary, this);
    note->setWordWrap(true);
    column->addWidget(note);
    QPushButton* next = peopleButton(ButtonVariant::filled, u"contactsContinue"_s, std::nullopt, this);
    next->setText(localizedText(this, u"Continue"_s, u"Үргэлжлүүлэх"_s));
    // The callback moves into the connection and lives as long as that does. It is called without
    // a check, so an empty function would throw std::bad_function_call on the tap.
    connect(next, &QPushButton::clicked, this, [onContinue = std::move(onContinue)] { onContinue(); });
    QPushButton* skip = peopleButton(ButtonVariant::text, u"contactsSkip"_s, std::nullopt, this);
    skip->setText(localizedText(this, u"Not now"_s, u"Одоо биш"_s));
    connect(skip, &QPushButton::clicked, this, [onSkip = std::move(onSkip)] { onSkip(); });
    column->addWidget(next);
    column->addWidget(skip);
    column->addStretch(1);
}

ContactsNoteCard::ContactsNoteCard(const QString& text, std::optional<Action> action, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);
    row->addWidget(new AppIconView(AppIcon::info, 18, PaletteRole::textSecondary, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* label = new ThemedText(text, TextStyle(13), PaletteRole::textSecondary, this);
    label->setWordWrap(true);
    column->addWidget(label);
    if (action) {
        QPushButton* button = peopleButton(ButtonVariant::text, u"noteAction"_s, std::nullopt, this);
        button->setText(action->label);
        // Copies the function out of action, which is gone once the constructor returns.
        connect(button, &QPushButton::clicked, this, [onTap = action->onTap] { onTap(); });
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
}

// Builds a matched person's row, whose right side depends on the friendship. A sent request or an
// existing friendship gets an icon with a status text and no button; the other cases get a button
// that adds or accepts.
ContactMatchTile::ContactMatchTile(std::shared_ptr<CachedImageLoader> mediaCache, const ContactMatchRow& row, bool busy,
                                   std::function<void()> onOpen, std::function<void()> onAdd, std::function<void()> onAccept,
                                   QWidget* parent)
    : QWidget(parent) {
    const User& user = row.user;
    const QString id = QString::number(user.id);
    const QString name = user.displayName.value_or(QString());
    auto* avatar = new ProfileAvatar(std::move(mediaCache), user.id, name, kAvatar);
    avatar->setPhotoLink(user.avatar ? user.avatar->id : QString(), user.avatar ? QUrl(user.avatar->url) : QUrl());
    QWidget* lines = nullptr;
    // With no contact name and a verified number there is nothing for a second line, so the
    // subtitle stays null. Otherwise the name, the unverified note or both are stacked.
    if (row.contactName || !row.verified) {
        lines = new QWidget;
        auto* column = new QVBoxLayout(lines);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (row.contactName) {
            column->addWidget(PersonTile::subtitleText(*row.contactName));
        }
        if (!row.verified) {
            // The texts in this constructor are looked up from parent, so it has to be a widget
            // within the page.
            auto* unverified = new ThemedText(localizedText(parent, u"Number not verified"_s, u"Дугаар баталгаажаагүй"_s),
                                              TextStyle(11, QFont::Normal), PaletteRole::textSecondary);
            unverified->setObjectName(u"unverified-"_s + id);
            column->addWidget(unverified);
        }
    }
    QWidget* trailing = nullptr;
    // A user without a known friendship is treated as none and gets the add button.
    const Friendship friendship = user.friendship.value_or(Friendship::none);
    if (friendship == Friendship::outgoing || friendship == Friendship::friends) {
        trailing = new QWidget;
        trailing->setObjectName(u"contactStatus-"_s + id);
        auto* status = new QHBoxLayout(trailing);
        status->setContentsMargins(0, 0, 0, 0);
        status->setSpacing(4);
        const bool sent = friendship == Friendship::outgoing;
        status->addWidget(new AppIconView(sent ? AppIcon::schedule : AppIcon::personCheck, 16, PaletteRole::textSecondary, trailing));
        status->addWidget(new ThemedText(sent ? localizedText(parent, u"Request sent"_s, u"Хүсэлт илгээсэн"_s)
                                              : localizedText(parent, u"Friends"_s, u"Найз"_s),
                                         TextStyle(13, QFont::Bold), PaletteRole::textSecondary, trailing));
    } else {
        const bool incoming = friendship == Friendship::incoming;
        // showBusy() reads the user id back from the part of this name after the first dash, so
        // the prefix itself must not contain one.
        m_button = peopleButton(ButtonVariant::filled, (incoming ? u"acceptContact-"_s : u"addContact-"_s) + id);
        m_button->setText(incoming ? localizedText(parent, u"Accept"_s, u"Зөвшөөрөх"_s)
                                   : localizedText(parent, u"Add friend"_s, u"Найз нэмэх"_s));
        // A row can be made while its call is still running, for example by scrolling it into
        // sight, so it takes the busy state from the start.
        m_button->setEnabled(!busy);
        // The choice between adding and accepting is fixed when the tile is made. A changed
        // friendship arrives as a new state, for which the page makes new tiles.
        connect(m_button, &QPushButton::clicked, this, [onAdd = std::move(onAdd), onAccept = std::move(onAccept), incoming] {
            (incoming ? onAccept : onAdd)();
        });
        trailing = m_button;
    }
    PersonTileParts parts;
    parts.leading = avatar;
    parts.title = name;
    parts.subtitle = lines;
    parts.trailing = trailing;
    auto* tile = new PersonTile(parts, this);
    tile->setObjectName(u"contact-"_s + id);
    tile->setOnTap(std::move(onOpen));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tile);
}

ContactsEntryCard::ContactsEntryCard(QWidget* parent) : ConsumerWidget(parent) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new IconSquare(AppIcon::contacts, kPointSquare, content));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Both labels start empty; event() fills them.
    m_title = new ThemedText(QString(), TextStyle(15, QFont::Bold), PaletteRole::textPrimary, content);
    m_title->setObjectName(u"contactsCardTitle"_s);
    m_line = new ThemedText(QString(), TextStyle(13), PaletteRole::textSecondary, content);
    m_line->setObjectName(u"contactsCardText"_s);
    m_line->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_line);
    row->addLayout(texts, 1);
    row->addWidget(new AppIconView(AppIcon::chevronRight, 20, PaletteRole::textSecondary, content));
    auto* card = new CardBox(content, QMargins(14, 12, 14, 12), 16, this);
    card->setObjectName(u"contactsCard"_s);
    // Pushes the page on top of the current one, so that the pop() behind its bar and its "Not
    // now" button leads back here.
    card->setOnTap([this] { read(navigationProvider).push(u"/home/chats/find/contacts"_s); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card);
}

bool ContactsEntryCard::event(QEvent* event) {
    // needsTexts() decides which events call for the texts, so first filling and later changes
    // share this one place.
    if (needsTexts(this, event)) {
        m_title->setText(localizedText(this, u"Find friends from your contacts"_s, u"Харилцагчдаасаа найз хайх"_s));
        m_line->setText(localizedText(this, u"See which of your contacts use Ravolin"_s, u"Харилцагчдаас тань хэн Ravolin хэрэглэдгийг харах"_s));
    }
    return ConsumerWidget::event(event);
}

// ---- The page -----------------------------------------------------------------------

ContactsMatchScreen::ContactsMatchScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"ContactsMatchScreen"_s);
    m_bar = new PeoplePageBar(u"contacts"_s, [this] { read(navigationProvider).pop(); }, this);
    m_holder = new QVBoxLayout;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_bar);
    page->addLayout(m_holder, 1);
    // On return to the foreground the notifier is told, since the user may have been in the
    // phone's settings, where openSettings() leads. With this as context the connection ends with
    // the page.
    connect(read(appLifecycleProvider).get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed) {
            detach(notifier().resume(), u"contacts: resume not handled"_s);
        }
    });
    // May be null; the notifier then gets no word when the page is hidden.
    m_visibility = PageVisibility::of(this);
    if (m_visibility) {
        connect(m_visibility, &PageVisibility::shownChanged, this, [this](bool shown) { onShownChanged(shown); });
    }
    // Comes after m_bar and m_holder are made, since rebuild() fills both.
    rebuildNow();
}

ContactsMatchNotifier& ContactsMatchScreen::notifier() {
    // Uses read and not watch, because callers only want to call the notifier; the subscription to
    // its state is made in rebuild().
    return read(contactsMatchNotifierProvider.notifier());
}

bool ContactsMatchScreen::event(QEvent* event) {
    // The rebuild sees that the language differs from m_shownLanguage and makes a new body, even
    // if the state is the same.
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void ContactsMatchScreen::onShownChanged(bool shown) {
    if (shown) {
        return;
    }
    // A page that only passes over this one for a moment leaves the run alone.
    QTimer::singleShot(0, this, [this] {
        if (m_visibility && !m_visibility->isShown()) {
            notifier().screenHidden();
        }
    });
}

void ContactsMatchScreen::rebuild() {
    // Watched before the check for a scope, so the page is subscribed to the state even when it
    // returns early.
    const ContactsMatchState& state = watch(contactsMatchNotifierProvider);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_bar->setTitle(localizedText(this, u"From your contacts"_s, u"Харилцагчдаас"_s));
    const QString language = appLocalizationsOf(this).localeName();
    // Same state and same language: the widgets stay, and with them the scroll position, and just
    // the buttons are brought up to date. The language is compared too because a body's texts are
    // set when it is built.
    if (m_shownState && *m_shownState == state && language == m_shownLanguage) {
        showBusy();
        return;
    }
    m_shownState = state;
    m_shownLanguage = language;
    // In the results state m_rows is the body itself, so it is cleared along with it; otherwise
    // showBusy() would use a deleted list in the next state.
    delete m_body;
    m_rows = nullptr;
    m_body = bodyFor(state);
    m_holder->addWidget(m_body, 1);
}

// Makes the body for one state and leaves it to rebuild() to put it in the layout, which also
// gives it its parent.
QWidget* ContactsMatchScreen::bodyFor(const ContactsMatchState& state) {
    if (std::holds_alternative<ContactsIntro>(state)) {
        // Made with the page as parent because its constructor looks up texts through itself;
        // centredScroll() then moves it into the scroll area.
        auto* intro = new ContactsIntroView([this] { detach(notifier().start(), u"contacts: run failed"_s); },
                                            [this] { read(navigationProvider).pop(); }, this);
        QWidget* scroll = centredScroll(intro);
        scroll->setObjectName(u"contactsIntro"_s);
        return scroll;
    }
    if (std::holds_alternative<ContactsLoading>(state)) {
        auto* loading = new LoadingView(localizedText(this, u"Looking for your contacts on Ravolin"_s,
                                                      u"Харилцагчдыг тань Ravolin дээрээс хайж байна"_s));
        loading->setObjectName(u"contactsWorking"_s);
        return loading;
    }
    if (const auto* permission = std::get_if<ContactsNeedPermission>(&state)) {
        const QString title = localizedText(this, u"Ravolin can't see your contacts"_s, u"Ravolin таны харилцагчдыг харах зөвшөөрөлгүй байна"_s);
        // Restricted access can't be changed by the user here, so this view offers no buttons. The
        // check comes first, which means canAskAgain has no effect in that case.
        if (permission->restricted) {
            auto* view = new EmptyState(
                AppIcon::noAccounts, title,
                localizedText(this,
                              u"Contacts are restricted on this phone (for example by Screen Time or your organisation), so they can't be "
                              u"allowed for Ravolin here. You can still search by email or phone number."_s,
                              u"Энэ утсанд харилцагчдад хандахыг хязгаарласан (жишээ нь Screen Time эсвэл байгууллагын тохиргоогоор) тул "
                              u"Ravolin-д зөвшөөрөх боломжгүй. Имэйл эсвэл утасны дугаараар хайх боломж хэвээр байна."_s));
            view->setObjectName(u"contactsRestricted"_s);
            return centredScroll(view);
        }
        auto* actions = new QWidget;
        auto* column = new QVBoxLayout(actions);
        column->setContentsMargins(0, 0, 0, 0);
        QPushButton* settings = peopleButton(ButtonVariant::filled, u"contactsOpenSettings"_s);
        settings->setText(localizedText(this, u"Open settings"_s, u"Тохиргоо нээх"_s));
        connect(settings, &QPushButton::clicked, this, [this] { detach(notifier().openSettings(), u"contacts: settings not opened"_s); });
        column->addWidget(settings, 0, Qt::AlignHCenter);
        // Asking again makes sense only while the system would still show its question; the
        // settings button is there either way.
        if (permission->canAskAgain) {
            QPushButton* again = peopleButton(ButtonVariant::text, u"contactsAskAgain"_s);
            again->setText(localizedText(this, u"Ask again"_s, u"Дахин асуух"_s));
            // The same call as Continue in the intro, so asking again also goes on to the search
            // once access is given.
            connect(again, &QPushButton::clicked, this, [this] { detach(notifier().start(), u"contacts: run failed"_s); });
            column->addWidget(again, 0, Qt::AlignHCenter);
        }
        auto* view = new EmptyState(
            AppIcon::noAccounts, title,
            localizedText(this,
                          u"To find friends from your contacts, allow Contacts for Ravolin in your phone's settings. You can still search "
                          u"by email or phone number."_s,
                          u"Харилцагчдаасаа найз олохын тулд утасныхаа тохиргоонд Ravolin-д харилцагчдад хандахыг зөвшөөрнө үү. Имэйл "
                          u"эсвэл утасны дугаараар хайх боломж хэвээр байна."_s),
            actions);
        view->setObjectName(u"contactsDenied"_s);
        return centredScroll(view);
    }
    if (const auto* failed = std::get_if<ContactsFailed>(&state)) {
        return failedBody(failed->error);
    }
    // ContactsResults is the one kind left. A new kind of state without its own branch above would
    // make std::get throw std::bad_variant_access here.
    return resultsBody(std::get<ContactsResults>(state));
}

// Picks the message by the kind of failure: the rate limit first, then the address book, then the
// general error texts.
QWidget* ContactsMatchScreen::failedBody(const std::exception_ptr& error) {
    const AppLocalizations& texts = appLocalizationsOf(this);
    std::function<void()> retry = [this] { detach(notifier().start(), u"contacts: run failed"_s); };
    QString message;
    if (isContactsRateLimited(error)) {
        message = contactsRateLimitText(texts, error);
        // Trying again at once would meet the same limit, so the view gets an empty retry
        // function.
        retry = nullptr;
    } else if (isAddressBookFailure(error)) {
        message = localizedText(this, u"Couldn't read your contacts. Please try again."_s, u"Харилцагчдыг уншиж чадсангүй. Дахин оролдоно уу."_s);
    } else {
        // errorMessage() can come back empty; the generic text then keeps the view from being
        // blank.
        message = errorMessage(texts, error).value_or(genericErrorText(texts));
    }
    auto* view = new ErrorRetryView(message, retry, AppIcon::errorOutline);
    view->setObjectName(u"contactsFailed"_s);
    return centredScroll(view);
}

// Without rows it returns a centred empty view that joins the hints into its text. With rows it
// returns a list that has the count and the notes as its header, so they scroll along with the
// rows.
QWidget* ContactsMatchScreen::resultsBody(const ContactsResults& results) {
    const AppLocalizations& texts = appLocalizationsOf(this);
    const QString limitedText = localizedText(this, u"Ravolin sees only the contacts you chose."_s, u"Ravolin зөвхөн таны сонгосон харилцагчдыг харна."_s);
    const QString cappedText = localizedText(this, u"Your contacts have more than 2000 numbers; only the first 2000 were checked."_s,
                                             u"Харилцагчдад тань 2000-аас олон дугаар байгаа тул эхний 2000 дугаарыг л шалгалаа."_s);
    const QString changeLabel = localizedText(this, u"Change in Settings"_s, u"Тохиргооноос өөрчлөх"_s);
    const auto openSettings = [this] { detach(notifier().openSettings(), u"contacts: settings not opened"_s); };
    if (results.rows.isEmpty()) {
        QStringList lines;
        if (results.limited) {
            lines << limitedText;
        }
        if (results.overCap) {
            lines << cappedText;
        }
        // Added in every case, so the empty view has a text even when neither hint applies.
        lines << localizedText(this, u"You can still find people by email or phone number."_s, u"Имэйл эсвэл утасны дугаараар хүн хайж болно."_s);
        QPushButton* change = nullptr;
        if (results.limited) {
            // Only limited access can be widened in the settings, so the button is made for that
            // case and otherwise stays null.
            change = peopleButton(ButtonVariant::text, u"contactsLimitedChange"_s);
            change->setText(changeLabel);
            connect(change, &QPushButton::clicked, this, openSettings);
        }
        auto* view = new EmptyState(AppIcon::group,
                                    results.noNumbers ? localizedText(this, u"There are no phone numbers in your contacts"_s,
                                                                      u"Таны харилцагчдад утасны дугаар алга"_s)
                                                      : localizedText(this, u"None of your contacts use Ravolin yet"_s,
                                                                      u"Таны харилцагчдаас Ravolin хэрэглэдэг хүн одоохондоо алга"_s),
                                    lines.join(u'\n'), change);
        view->setObjectName(u"contactsNone"_s);
        return centredScroll(view);
    }

    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(20, 8, 20, 8);
    column->setSpacing(4);
    const qsizetype count = results.rows.size();
    // The Mongolian sentence has one form for all counts. English changes the verb: 1 gives "1 of
    // your contacts uses", 2 gives "2 of your contacts use".
    auto* found = new ThemedText(isMongolian(texts) ? u"Таны "_s + QString::number(count) + u" харилцагч Ravolin хэрэглэдэг"_s
                                 : count == 1       ? u"1 of your contacts uses Ravolin"_s
                                                    : QString::number(count) + u" of your contacts use Ravolin"_s,
                                 TextStyle(16, QFont::ExtraBold), PaletteRole::textPrimary, header);
    found->setObjectName(u"contactsFoundCount"_s);
    found->setWordWrap(true);
    column->addWidget(found);
    // A null pointer means no part of the run failed. It has to be tested first, because
    // uncappedWait() rethrows what it is given.
    if (results.partialError) {
        QString text;
        std::optional<ContactsNoteCard::Action> action;
        // A rate limit gets a text with the wait, if known, and no button, for the same reason as
        // in failedBody().
        if (isContactsRateLimited(results.partialError)) {
            const std::optional<QString> wait = retryWaitText(texts, uncappedWait(results.partialError));
            text = wait ? localizedText(this, u"Showed results for part of your contacts; try again "_s + *wait + u" for the rest."_s,
                                        u"Зарим харилцагчийн тань үр дүнг л харууллаа; үлдсэнийг "_s + *wait + u" дахин шалгаарай."_s)
                        : localizedText(this, u"Showed results for part of your contacts; try again later."_s,
                                        u"Зарим харилцагчийн тань үр дүнг л харууллаа; дараа дахин оролдоно уу."_s);
        } else {
            text = localizedText(this, u"Showed results for part of your contacts; the rest couldn't be checked."_s,
                                 u"Зарим харилцагчийн тань үр дүнг л харууллаа; үлдсэнийг шалгаж чадсангүй."_s);
            // Starts a whole new run, not just the part that failed.
            action = ContactsNoteCard::Action{localizedText(this, u"Try again"_s, u"Дахин оролдох"_s),
                                              [this] { detach(notifier().start(), u"contacts: run failed"_s); }};
        }
        auto* note = new ContactsNoteCard(text, action, header);
        note->setObjectName(u"contactsPartial"_s);
        column->addWidget(note);
    }
    // The notes don't exclude one another: a run that was cut short, with limited access and too
    // many numbers, shows three of them.
    if (results.limited) {
        auto* note = new ContactsNoteCard(limitedText, ContactsNoteCard::Action{changeLabel, openSettings}, header);
        note->setObjectName(u"contactsLimited"_s);
        column->addWidget(note);
    }
    if (results.overCap) {
        auto* note = new ContactsNoteCard(cappedText, std::nullopt, header);
        note->setObjectName(u"contactsCapped"_s);
        column->addWidget(note);
    }

    m_rows = new LazyRowList(kRowHeight);
    m_rows->setObjectName(u"contactsResults"_s);
    m_rows->setHeader(header);
    // The list calls the builder below after this method has returned, so the rows are copied into
    // a member that it can still read then. The copy must be in place before setRows().
    m_rowsShown = results.rows;
    const std::shared_ptr<MediaCacheManager> mediaCache = read(mediaCacheManagerProvider);
    m_rows->setRows(static_cast<int>(m_rowsShown.size()), [this, mediaCache](int index) -> QWidget* {
        const ContactMatchRow& row = m_rowsShown[index];
        const qint64 userId = row.user.id;
        // The callbacks hold copies of the user and the id, as a reference into m_rowsShown would
        // dangle once new results replace it.
        const User user = row.user;
        return new ContactMatchTile(
            mediaCache, row, m_busy.contains(userId), [this, user] { detach(openProfile(user), u"contacts: profile not opened"_s); },
            [this, userId] { detach(runRowAction(userId, false), u"contacts: request not sent"_s); },
            [this, userId] { detach(runRowAction(userId, true), u"contacts: request not accepted"_s); }, this);
    });
    return m_rows;
}

void ContactsMatchScreen::showBusy() {
    // Bodies other than the results have no rows to update.
    if (!m_rows) {
        return;
    }
    // Touches just the rows in sight; one made later reads m_busy in the builder. The cast relies
    // on that builder making nothing but ContactMatchTile.
    for (QWidget* row : m_rows->rowsInSight()) {
        if (QPushButton* button = static_cast<ContactMatchTile*>(row)->button()) {
            // Takes the id from the button's name: "addContact-42" split at the dash gives "42"
            // and then 42. A row without a button, such as a friend's, is skipped above.
            button->setEnabled(!m_busy.contains(button->objectName().section(u'-', 1).toLongLong()));
        }
    }
}

QCoro::Task<> ContactsMatchScreen::runRowAction(qint64 userId, bool accept) {
    // A second tap for the same person does nothing while the first call runs; calls for different
    // people can overlap.
    if (m_busy.contains(userId)) {
        co_return;
    }
    m_busy.insert(userId);
    // Called directly because m_busy is not part of the watched state, so a change to it causes no
    // rebuild.
    showBusy();
    ContactsMatchNotifier& matching = notifier();
    // outcomeOf() hands a failure back as a value, so the lines below, which clear the busy mark,
    // also run after a failed call.
    const Outcome outcome = co_await lifetime().guard(outcomeOf([&matching, userId, accept] {
        return accept ? matching.acceptRequest(userId) : matching.sendRequest(userId);
    }));
    if (outcome.failure) {
        // Some failures may have no text for the user; those end without a toast.
        if (const std::optional<QString> text = errorMessage(appLocalizationsOf(this), outcome.failure)) {
            showToast(this, *text, true);
        }
    }
    // Tiles built from a state that arrived during the call were made with their button off, so
    // the mark is removed first and showBusy() then turns them on.
    m_busy.remove(userId);
    showBusy();
}

// Takes the user by value: a coroutine keeps its own copy of such a parameter, which is still
// needed after the first wait.
QCoro::Task<> ContactsMatchScreen::openProfile(User user) {
    const SharedFuture<void> closed = read(navigationProvider).pushWith(profileLocation(u"/home/chats"_s, user.id), user);
    // Waits until the profile page is closed. The friendship may have changed there, so that one
    // user is refreshed afterwards; refreshing earlier would miss the change.
    co_await lifetime().guard(closed.wait());
    co_await lifetime().guard(notifier().refreshUser(user.id));
}

} // namespace ravolin
