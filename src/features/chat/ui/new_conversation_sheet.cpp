/*
 * Builds the content of the sheet that starts a conversation and runs the steps from a tapped
 * friend to an open chat. The constructor makes the fixed widgets once, without texts, and
 * rebuild() then fills in texts, visibility and spinners from the friends provider and m_opening,
 * while showFriends() remakes the friend rows when the list differs. A tapped row runs
 * openDirect(), which marks the friend in m_opening, waits for the repository and leaves through
 * goTo(). goTo() closes the sheet first and changes the page second, so everything it needs has to
 * be taken out of the widget beforehand.
 */
#include "features/chat/ui/new_conversation_sheet.h"

#include "core/async/detach.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_error.h"
#include "core/theme/text_style.h"
#include "core/ui/empty_state.h"
#include "core/ui/loading_view.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/navigation.h"
#include "core/ui/person_tile.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/section_header.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/sheet_friends.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/group_info_parts.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Diameter of a row's avatar or icon disc, and of the spinner of a chat being opened.
constexpr int kLeading = 43;
constexpr int kSpinner = 20;
// The share of the window the sheet may take.
constexpr qreal kSheetHeight = 0.8;

} // namespace

NewConversationSheet::NewConversationSheet(ProviderContainer& container, std::function<void()> close, QWidget* parent)
    : ConsumerWidget(container, parent), m_close(std::move(close)) {
    setObjectName(u"NewConversationSheet"_s);
    m_title = new ThemedText(QString(), TextStyle(18, QFont::ExtraBold), PaletteRole::textPrimary, this);
    m_title->setObjectName(u"newConversationTitle"_s);
    m_title->setAccessibleDescription(u"heading"_s);
    m_hint = new ThemedText(QString(), TextStyle(13), PaletteRole::textSecondary, this);
    m_createGroup = new PersonTile(rowParts(new IconDisc(AppIcon::groupAdd, kLeading), QString()), this);
    m_createGroup->setObjectName(u"newGroup"_s);
    // The sheet's own rows: their callbacks go with it.
    m_createGroup->setOnTap([this] { goTo(u"/home/chats/new-group"_s); });
    m_findPeople = new PersonTile(rowParts(new IconDisc(AppIcon::search, kLeading), QString()), this);
    m_findPeople->setObjectName(u"findPeople"_s);
    m_findPeople->setOnTap([this] { goTo(u"/home/chats/find"_s); });
    m_loading = new LoadingView(std::nullopt, this);
    m_empty = new EmptyState(AppIcon::people, QString(), QString(), nullptr, this);
    m_empty->setObjectName(u"noFriends"_s);
    m_friendsHeader = new SectionHeader(QString(), nullptr, QMargins(20, 16, 20, 8), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 0, 20, 8);
    header->setSpacing(2);
    header->addWidget(m_title);
    header->addWidget(m_hint);
    column->addLayout(header);
    column->addWidget(m_createGroup);
    column->addWidget(m_findPeople);
    column->addWidget(m_loading);
    column->addWidget(m_empty);
    column->addWidget(m_friendsHeader);
    // The friend rows get a layout of their own, so rows added at any later time land below the
    // header and above the final stretch.
    m_friendsColumn = new QVBoxLayout;
    m_friendsColumn->setSpacing(0);
    column->addLayout(m_friendsColumn);
    column->addStretch(1);
    // Has to come last: rebuild() writes to the widgets made above and casts layout() to the
    // QVBoxLayout installed here.
    rebuildNow();
}

// The texts are set in rebuild() alone, so a new language needs nothing more than another rebuild.
bool NewConversationSheet::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void NewConversationSheet::goTo(const QString& location) {
    const Navigation navigation = read(navigationProvider);
    // A copy, because the call may destroy this widget and m_close with it while the function is
    // still running.
    const std::function<void()> close = m_close;
    // Closing the sheet ends this widget: nothing of it is touched afterwards.
    close();
    navigation.go(location);
}

void NewConversationSheet::rebuild() {
    m_title->setText(localizedText(this, u"New conversation"_s, u"Шинэ яриа"_s));
    m_hint->setText(localizedText(this, u"Choose a friend to message."_s, u"Мессеж бичих найзаа сонгоно уу."_s));
    m_createGroup->setTitle(localizedText(this, u"Create group"_s, u"Групп үүсгэх"_s));
    m_findPeople->setTitle(localizedText(this, u"Find people"_s, u"Хүн хайх"_s));
    m_friendsHeader->setTitle(localizedText(this, u"Friends"_s, u"Найзууд"_s));
    m_empty->setTitle(localizedText(this, u"No friends yet"_s, u"Найз алга байна"_s));

    // Signed out, the friends provider is not watched and an empty list takes its place.
    const SheetFriends friends =
        SheetFriends::of(isSignedIn(container()) ? watch(friendsProvider) : AsyncValue<QList<User>>::data({}));
    m_loading->setVisible(friends.loading);
    // The returned view is kept and handed back at the next rebuild; it starts as null.
    m_error = showFriendsFailure(m_error, friends, container(), static_cast<QVBoxLayout*>(layout()), m_empty, u"friendsError"_s);
    const QList<User>& list = friends.list;
    // "No friends yet" waits until loading is over without a failure, so that an unknown list is
    // not told as an empty one.
    m_empty->setVisible(!friends.loading && !friends.failure && list.isEmpty());
    m_friendsHeader->setVisible(!list.isEmpty());
    // Runs before the loop below, which looks up a spinner for each row id: both hashes are filled
    // together there, and a missing spinner would be a null pointer.
    showFriends(list);
    for (auto it = m_friendRows.cbegin(); it != m_friendRows.cend(); ++it) {
        // An empty m_opening equals no id, so all the spinners hide when no chat is being opened.
        m_spinners.value(it.key())->setVisible(m_opening == it.key());
    }
}

// Remakes all the rows when the list differs from the one shown, and otherwise keeps them. This
// matters because rebuild() also runs just to move a spinner, for instance right after a tap on
// one of these rows.
void NewConversationSheet::showFriends(const QList<User>& friends) {
    if (friends == m_shownFriends && !m_friendRows.isEmpty()) {
        return;
    }
    m_shownFriends = friends;
    // Deleting a row also takes it out of the layout. Both hashes are emptied with it, so that no
    // pointer to a deleted row stays behind.
    qDeleteAll(m_friendRows);
    m_friendRows.clear();
    m_spinners.clear();
    for (const User& user : friends) {
        const QString name = user.displayName.value_or(QString());
        auto* avatar = new ProfileAvatar(container().read(mediaCacheManagerProvider), user.id, name, kLeading);
        avatar->setPhotoLink(user.avatar ? user.avatar->id : QString(), user.avatar ? QUrl(user.avatar->url) : QUrl());
        avatar->setOnline(user.online);
        auto* spinner = new ProgressSpinner(nullptr, kSpinner);
        spinner->setVisible(false);
        auto* row = new PersonTile(rowParts(avatar, name, spinner), this);
        row->setObjectName(u"newChat-"_s + QString::number(user.id));
        // The callback holds its own copy of the user, since the loop variable is gone by the time
        // of a tap. Taps are ignored while a chat is being opened.
        row->setOnTap([this, user] {
            if (!m_opening) {
                detach(openDirect(user), u"direct chat not opened"_s);
            }
        });
        m_friendsColumn->addWidget(row);
        m_friendRows.insert(user.id, row);
        m_spinners.insert(user.id, spinner);
    }
}

// Takes the friend by value: the coroutine goes on after the caller has returned and the row may
// have been remade meanwhile.
QCoro::Task<> NewConversationSheet::openDirect(User friendUser) {
    const std::shared_ptr<ChatRepository> repository = read(chatRepositoryProvider);
    if (!repository || m_opening) {
        co_return;
    }
    // Set before the first wait, so that a second call made during it returns at the check above.
    m_opening = friendUser.id;
    rebuildNow();
    try {
        const ChatRoom room = co_await lifetime().guard(repository->openDirectChat(friendUser.id));
        // m_opening stays set on success, as the sheet closes now. Room 7 leads to
        // "/home/chats/room?id=7".
        goTo(u"/home/chats/room?id="_s + QString::number(room.id));
    } catch (const LifetimeEnded&) {
        // Passed on before the general handler below, which uses the widget.
        throw;
    } catch (...) {
        // Cleared before the message is shown, so the spinner hides and the rows take taps again.
        m_opening.reset();
        rebuildNow();
        std::optional<QString> text;
        try {
            // Throws the caught exception again to sort it by type: a deleted account gets its own
            // text, and anything else ends in the empty handler with text still unset.
            throw;
        } catch (const ApiError& error) {
            if (error.code() == u"USER_NOT_FOUND"_s) {
                text = localizedText(this, u"This person deleted their account"_s, u"Энэ хэрэглэгч бүртгэлээ устгасан"_s);
            }
        } catch (...) {
        }
        if (!text) {
            // The inner handlers have ended here, so the current exception is again the one the
            // outer handler caught.
            text = errorMessage(appLocalizationsOf(this), std::current_exception());
        }
        if (text) {
            showToast(this, *text, true);
        }
    }
}

ModalSheet* showNewConversationSheet(QWidget* anchor, ProviderContainer& container) {
    // The content needs its close callback before the sheet around it exists, so both share this
    // holder, which is filled once the sheet is open. As a QPointer it turns null when the sheet
    // is destroyed, and a late close then does nothing.
    auto sheet = std::make_shared<QPointer<ModalSheet>>();
    // Made below anchor, so that it has its texts from the start.
    auto* content = new NewConversationSheet(container, [sheet] {
        if (*sheet) {
            (*sheet)->finish(std::nullopt);
        }
    }, anchor);
    *sheet = ModalSheet::open(anchor, content, ModalSheet::Placement::bottom, kSheetHeight);
    return *sheet;
}

} // namespace ravolin
