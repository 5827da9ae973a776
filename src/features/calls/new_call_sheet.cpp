#include "features/calls/new_call_sheet.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/ui/empty_state.h"
#include "core/ui/loading_view.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/navigation.h"
#include "core/ui/person_tile.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/section_header.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/call_contact.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_providers.h"
#include "features/calls/contact_call_buttons.h"
#include "features/calls/sheet_friends.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"

#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// A row's avatar.
constexpr int kAvatar = 43;
// The share of the window the sheet may take.
constexpr qreal kSheetHeight = 0.72;

} // namespace

NewCallSheet::NewCallSheet(ProviderContainer& container, std::function<void()> close, QWidget* parent)
    : ConsumerWidget(container, parent), m_close(std::move(close)) {
    setObjectName(u"NewCallSheet"_s);
    m_loading = new LoadingView(std::nullopt, this);
    auto* findPeople = new QPushButton(this);
    findPeople->setObjectName(u"newCallFindPeople"_s);
    setButtonVariant(findPeople, ButtonVariant::text);
    connect(findPeople, &QPushButton::clicked, this, [this] { this->findPeople(); });
    m_empty = new EmptyState(AppIcon::people, QString(), QString(), findPeople, this);
    m_empty->setObjectName(u"newCallNoFriends"_s);
    auto* list = new QWidget;
    m_header = new SectionHeader(QString(), nullptr, QMargins(20, 16, 20, 8), list);
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 8);
    m_rows->setSpacing(0);
    m_rows->addWidget(m_header);
    m_rows->addStretch(1);
    // A long friends list scrolls inside the sheet.
    m_scroller = new QScrollArea(this);
    m_scroller->setObjectName(u"newCallList"_s);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setWidget(list);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_loading);
    column->addWidget(m_empty);
    column->addWidget(m_scroller, 1);
    rebuildNow();
}

bool NewCallSheet::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void NewCallSheet::findPeople() {
    const Navigation navigation = read(navigationProvider);
    const std::function<void()> close = m_close;
    // Closing the sheet ends this widget: nothing of it is touched afterwards.
    close();
    navigation.push(u"/home/chats/find"_s);
}

void NewCallSheet::rebuild() {
    m_empty->setTitle(localizedText(this, u"No friends yet"_s, u"Найз алга байна"_s));
    static_cast<QPushButton*>(m_empty->action())->setText(localizedText(this, u"Find people"_s, u"Хүн хайх"_s));
    m_header->setTitle(localizedText(this, u"Quick contacts"_s, u"Хурдан харилцагч"_s));

    const bool signedIn = std::holds_alternative<SignedIn>(watch(sessionControllerProvider));
    const SheetFriends friends = SheetFriends::of(signedIn ? watch(friendsProvider) : AsyncValue<QList<User>>::data({}));
    const bool canCall = watch(callControllerProvider) && !watch(callActiveProvider);
    m_loading->setVisible(friends.loading);
    m_error = showFriendsFailure(m_error, friends, container(), static_cast<QVBoxLayout*>(layout()), m_empty, u"newCallError"_s);
    const QList<User>& list = friends.list;
    m_empty->setVisible(!friends.loading && !friends.failure && list.isEmpty());
    m_scroller->setVisible(!list.isEmpty());
    showFriends(list, canCall);
}

void NewCallSheet::showFriends(const QList<User>& friends, bool canCall) {
    if (friends != m_shownFriends || m_friendRows.isEmpty()) {
        m_shownFriends = friends;
        qDeleteAll(m_friendRows);
        m_friendRows.clear();
        m_buttons.clear();
        for (const User& user : friends) {
            const QString name = user.displayName.value_or(QString());
            auto* avatar = new ProfileAvatar(container().read(mediaCacheManagerProvider), user.id, name, kAvatar);
            avatar->setPhotoLink(user.avatar ? user.avatar->id : QString(), user.avatar ? QUrl(user.avatar->url) : QUrl());
            auto* buttons = new ContactCallButtons(user, [this](const User& friendUser, CallKind kind) {
                detach(callContact(this, container(), friendUser, kind), u"call: contact not called"_s);
            });
            PersonTileParts parts;
            parts.leading = avatar;
            parts.title = name;
            parts.trailing = buttons;
            auto* row = new PersonTile(parts, m_scroller->widget());
            row->setObjectName(u"contact-"_s + QString::number(user.id));
            m_rows->insertWidget(m_rows->count() - 1, row);
            m_friendRows.append(row);
            m_buttons.append(buttons);
        }
    }
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setState(appLocalizationsOf(this), m_shownFriends[i], canCall);
    }
}

ModalSheet* showNewCallSheet(QWidget* anchor, ProviderContainer& container) {
    auto sheet = std::make_shared<QPointer<ModalSheet>>();
    // Made below anchor, so that it has its texts from the start.
    auto* content = new NewCallSheet(container, [sheet] {
        if (*sheet) {
            (*sheet)->finish(std::nullopt);
        }
    }, anchor);
    *sheet = ModalSheet::open(anchor, content, ModalSheet::Placement::bottom, kSheetHeight);
    return *sheet;
}

} // namespace ravolin
