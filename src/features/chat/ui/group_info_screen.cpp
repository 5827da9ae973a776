/*
 * Shows one group's details and runs the actions on it, from renaming and photo changes to
 * members, muting, leaving and reporting. load() copies the room and its recent media from the
 * repository into members, and rebuild() writes that state into widgets that buildBody() made
 * once. The server refresh goes into the repository, whose change signal triggers a new load when
 * the room's revision moved. Actions that change the group directly go through runAction(), which
 * lets one run at a time and shows its failure. After each wait for a dialog or sheet the state
 * may have changed, so it is checked again.
 */
#include "features/chat/ui/group_info_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_client.h"
#include "core/net/api_error.h"
#include "core/theme/text_style.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/full_screen_page.h"
#include "core/ui/list_section.h"
#include "core/ui/list_section_row.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/navigation.h"
#include "core/ui/person_tile.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/section_header.h"
#include "core/ui/settings_switch.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "core/util/log.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/add_members_screen.h"
#include "features/chat/ui/chat_avatar.h"
#include "features/chat/ui/chat_texts.h"
#include "features/chat/ui/group_info_parts.h"
#include "features/chat/ui/group_sheets.h"
#include "features/chat/ui/message_actions.h"
#include "features/media/attachment_views.h"
#include "features/media/media_cache_manager.h"
#include "features/media/media_pickers.h"
#include "features/media/media_uploader.h"
#include "features/media/media_viewer_screen.h"
#include "features/people/report_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Messages read for the shared media: the newest sent ones, and every unsent one.
constexpr int kSharedMediaMessages = 200;
// Diameter of the group's photo, of a member's avatar and of the add-members icon disc.
constexpr int kHeaderAvatar = 78;
constexpr int kMemberAvatar = 43;
// Equal to the member avatar's diameter, so the add row's title lines up with the members' names.
constexpr int kRowIcon = 43;

// Both strings have to end in a null character, as no length is passed to fromUtf16().
QString pick(const QWidget* context, const char16_t* english, const char16_t* mongolian) {
    return localizedText(context, QString::fromUtf16(english), QString::fromUtf16(mongolian));
}

// The title starts empty; rebuild() sets it in the current language.
ListSectionRow* actionRow(AppIcon icon, const QString& key, bool danger = false) {
    auto* row = new ListSectionRow(icon, QString());
    row->setObjectName(key);
    row->setDanger(danger);
    return row;
}

} // namespace

// Gives one item per picture or video, in the order of the messages: a message with three of them
// yields three items, each carrying its message so that a tap can open the right set. Deleted
// messages yield none.
QList<SharedMediaItem> sharedMediaOf(const QList<ChatMessage>& messages) {
    QList<SharedMediaItem> items;
    for (const ChatMessage& message : messages) {
        if (message.deleted) {
            continue;
        }
        for (const ChatMedia& media : message.visualMedia()) {
            items << SharedMediaItem(message, media);
        }
    }
    return items;
}

GroupInfoScreen::GroupInfoScreen(qint64 roomId, QWidget* parent) : ConsumerWidget(parent), m_roomId(roomId) {
    setObjectName(u"GroupInfoScreen"_s);
    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] {
        read(navigationProvider).go(u"/home/chats/room?id="_s + QString::number(m_roomId));
    }, RvIconButtonVariant::outlined, this);
    m_back->setObjectName(u"groupInfoBack"_s);
    m_barTitle = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary, this);
    m_barTitle->setObjectName(u"groupInfoTitle"_s);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 8);
    bar->setSpacing(12);
    bar->addWidget(m_back);
    bar->addWidget(m_barTitle, 1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(bar);

    // Taken once and kept for the page's life. Without a repository the page has its bar and
    // nothing below it, and m_body stays null, which rebuild() checks.
    m_repository = container().read(chatRepositoryProvider);
    if (m_repository) {
        buildBody();
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(u"groupInfoScroll"_s);
        scroll->setWidget(m_body);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page->addWidget(scroll, 1);
        m_repositoryChanged = connect(m_repository.get(), &ChatRepository::changed, this, [this] { onRepositoryChanged(); });
        // The two run side by side: load() shows what the repository already holds, while the
        // server's answer follows through the changed signal.
        detach(load(), u"group not loaded"_s);
        detach(refreshFromServer(), u"group not refreshed"_s);
    } else {
        page->addStretch(1);
    }
    // Fills in the texts at once, so it has to come after the widgets are built.
    rebuildNow();
}

GroupInfoScreen::~GroupInfoScreen() {
    // Cut here because QObject would drop the connection only in its own destructor, after this
    // class's members are gone.
    disconnect(m_repositoryChanged);
}

// Creates the widgets without texts and in their final order. It needs m_repository set and runs
// once; what changes later is written by rebuild().
void GroupInfoScreen::buildBody() {
    m_body = new QWidget;
    m_body->setObjectName(u"groupInfoBody"_s);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(12, 8, 12, 24);
    column->setSpacing(8);

    m_avatar = makeChatAvatar(container().read(mediaCacheManagerProvider), kHeaderAvatar, m_body);
    m_title = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary, m_body);
    m_title->setObjectName(u"groupTitle"_s);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWordWrap(true);
    m_memberLine = new ThemedText(QString(), TextStyle(13, QFont::DemiBold), PaletteRole::textSecondary, m_body);
    m_memberLine->setObjectName(u"memberCount"_s);
    m_memberLine->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addWidget(m_memberLine);

    m_manageRow = new QWidget(m_body);
    auto* manage = new QHBoxLayout(m_manageRow);
    manage->setContentsMargins(16, 8, 16, 8);
    manage->addStretch(1);
    m_rename = new GroupActionButton(AppIcon::article, u"renameGroup"_s, m_manageRow);
    m_changePhoto = new GroupActionButton(AppIcon::addPhoto, u"changePhoto"_s, m_manageRow);
    m_removePhoto = new GroupActionButton(AppIcon::close, u"removePhoto"_s, m_manageRow);
    manage->addWidget(m_rename);
    manage->addWidget(m_changePhoto);
    manage->addWidget(m_removePhoto);
    manage->addStretch(1);
    column->addWidget(m_manageRow);

    m_sharedCount = new ThemedText(QString(), TextStyle(12, QFont::Bold), PaletteRole::textSecondary);
    m_sharedCount->setObjectName(u"sharedCount"_s);
    m_sharedHeader = new SectionHeader(QString(), m_sharedCount, QMargins(20, 16, 20, 8), m_body);
    column->addWidget(m_sharedHeader);
    // An empty layout that holds the grid's place in the column, since the grid is made, and later
    // replaced, by rebuild(). The members' holder below serves the same end.
    m_sharedHolder = new QVBoxLayout;
    m_sharedHolder->setContentsMargins(16, 0, 16, 0);
    column->addLayout(m_sharedHolder);

    // The page's own controls: their callbacks go with it. The switch shows the stored
    // state; the sheet decides what changes.
    m_muteSwitch = new SettingsSwitch(true, [this](bool) { detach(openMute(), u"group mute not changed"_s); });
    m_muteSwitch->setObjectName(u"muteSwitch"_s);
    m_muteRow = actionRow(AppIcon::bell, u"muteTile"_s);
    m_muteRow->subtitleLabel()->setObjectName(u"muteStatus"_s);
    m_muteRow->setTrailing(m_muteSwitch);
    // Row and switch do the same thing, so a tap on either opens the sheet.
    m_muteRow->setOnTap([this] { detach(openMute(), u"group mute not changed"_s); });
    m_muteSection = new ListSection(QString(), {m_muteRow}, m_body);
    column->addWidget(m_muteSection);

    m_leftNote = new ThemedText(QString(), TextStyle(14, QFont::DemiBold), PaletteRole::textSecondary);
    m_leftNote->setObjectName(u"leftNote"_s);
    m_leftNote->setWordWrap(true);
    m_leftNote->setContentsMargins(20, 12, 20, 12);
    m_removeChat = actionRow(AppIcon::close, u"removeChat"_s, true);
    m_removeChat->setOnTap([this] { detach(removeFromChats(), u"group not removed from chats"_s); });
    m_leftSection = new ListSection(QString(), {m_leftNote, m_removeChat}, m_body);
    column->addWidget(m_leftSection);

    m_membersHeader = new SectionHeader(QString(), nullptr, QMargins(20, 16, 20, 8), m_body);
    column->addWidget(m_membersHeader);
    m_membersHolder = new QVBoxLayout;
    m_membersHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_membersHolder);

    m_leave = actionRow(AppIcon::logout, u"leaveGroup"_s, true);
    m_leave->setOnTap([this] { detach(leaveGroup(), u"group not left"_s); });
    m_report = actionRow(AppIcon::errorOutline, u"reportGroup"_s);
    m_report->setOnTap([this] { detach(reportGroup(), u"group not reported"_s); });
    m_actions = new ListSection(QString(), {m_leave, m_report}, m_body);
    column->addWidget(m_actions);
    column->addStretch(1);

    // Starting actions; once a room is loaded, rebuild() sets them anew on each pass and leaves
    // them empty while an action runs.
    m_rename->setOnTap([this] { detach(renameGroup(), u"group not renamed"_s); });
    m_changePhoto->setOnTap([this] { detach(changePhoto(), u"group photo not changed"_s); });
    m_removePhoto->setOnTap([this] { detach(removePhoto(), u"group photo not removed"_s); });
}

bool GroupInfoScreen::event(QEvent* event) {
    // The texts are copied into the widgets, so a new language has to write them again.
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

// Uses the same key as the watch in rebuild(), so requests started here get the token that is tied
// to the page.
CancelToken GroupInfoScreen::cancelToken() {
    return read(screenCancelTokenProvider(u"group-"_s + QString::number(m_roomId)));
}

// Also false while no room is loaded, not just after leaving.
bool GroupInfoScreen::isInGroup() const {
    return m_room && !m_room->isLeftGroup();
}

void GroupInfoScreen::onRepositoryChanged() {
    // The signal does not say which room changed; comparing revisions avoids reading the messages
    // again for changes elsewhere.
    if (m_repository && m_repository->roomRevision(m_roomId) != m_seenRevision) {
        detach(load(), u"group not loaded"_s);
    }
}

QCoro::Task<> GroupInfoScreen::load() {
    const std::shared_ptr<ChatRepository> repository = m_repository;
    // Noted before the reads: a change that arrives while they run then differs from it and starts
    // another load. Noted afterwards, that change would be missed.
    m_seenRevision = repository->roomRevision(m_roomId);
    const std::optional<ChatRoom> room = co_await lifetime().guard(repository->roomById(m_roomId));
    QList<ChatMessage> messages;
    // The media are optional: if they can't be read, the failure is logged and the room is shown
    // with an empty list. A failure of roomById() above leaves the method instead, and the page
    // keeps what it showed.
    try {
        messages = co_await lifetime().guard(repository->loadMessages(m_roomId, kSharedMediaMessages));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"group media not loaded"_s, std::current_exception());
    }
    // Both members are set after the last wait, so a rebuild in between does not see the new room
    // with the old media.
    m_room = room;
    m_sharedMedia = sharedMediaOf(messages);
    requestRebuild();
}

QCoro::Task<> GroupInfoScreen::refreshFromServer() {
    // The api and the room id are copied into locals so that the fetch lambda holds no pointer to
    // the page.
    const std::shared_ptr<ChatsApi> api = read(chatsApiProvider);
    const qint64 roomId = m_roomId;
    // The repository's change brings the room here; the answer itself is not needed.
    co_await lifetime().guard(m_repository->applyRoomFromApi([api, roomId] { return api->fetchRoom(roomId); }));
}

// Can run any number of times: it sets texts, visibility and actions from m_room, m_sharedMedia
// and m_busy, and replaces the media grid and member list when their content changed.
void GroupInfoScreen::rebuild() {
    // Watched so that the token lives, and is cancelled, with the page.
    watch(screenCancelTokenProvider(u"group-"_s + QString::number(m_roomId)));
    m_barTitle->setText(pick(this, u"Group info", u"Группийн мэдээлэл"));
    m_back->setToolTip(pick(this, u"Back", u"Буцах"));
    // There is no body without a repository, so m_repository can be used freely after this check.
    if (!m_body) {
        return;
    }
    // The body stays hidden until a load has found the room, and hides again if a later load finds
    // none.
    m_body->setVisible(m_room.has_value());
    if (!m_room) {
        return;
    }
    const ChatRoom& room = *m_room;
    const AppLocalizations& texts = appLocalizationsOf(this);
    const qint64 myId = m_repository->userId();
    const bool inGroup = isInGroup();
    const bool manage = canManageGroup(room);
    const int memberCount = static_cast<int>(activeMembers(room).size());

    showChatAvatar(*m_avatar, texts, room, false);
    m_title->setText(chatRoomTitle(texts, room));
    m_memberLine->setText(memberCountText(texts, memberCount));
    m_memberLine->setVisible(inGroup);

    m_manageRow->setVisible(manage);
    m_rename->setLabel(pick(this, u"Rename", u"Нэр солих"));
    m_changePhoto->setLabel(pick(this, u"Choose photo", u"Зураг сонгох"));
    m_removePhoto->setLabel(pick(this, u"Remove photo", u"Зураг арилгах"));
    m_removePhoto->setVisible(room.avatar.has_value());
    // m_busy is read when the rebuild runs, not when the button is tapped. That is why runAction()
    // asks for a rebuild each time it changes the flag. An empty function makes GroupActionButton
    // fade.
    const auto whileIdle = [this](std::function<void()> action) { return m_busy ? std::function<void()>() : action; };
    m_rename->setOnTap(whileIdle([this] { detach(renameGroup(), u"group not renamed"_s); }));
    m_changePhoto->setOnTap(whileIdle([this] { detach(changePhoto(), u"group photo not changed"_s); }));
    m_removePhoto->setOnTap(whileIdle([this] { detach(removePhoto(), u"group photo not removed"_s); }));

    m_sharedHeader->setTitle(pick(this, u"Shared media", u"Хуваалцсан медиа"));
    m_sharedCount->setText(QString::number(m_sharedMedia.size()));
    m_sharedHeader->setVisible(!m_sharedMedia.isEmpty());
    // Comparing with the media last shown spares the grid when something else, such as the mute
    // state, caused the rebuild. The first pass makes a grid even for an empty list, so that the
    // setVisible() below has one to act on.
    if (m_sharedMedia != m_shownMedia || !m_sharedGrid) {
        delete m_sharedGrid;
        m_shownMedia = m_sharedMedia;
        // This callback renews links through the repository alone, so it captures that instead of
        // the page.
        const std::shared_ptr<ChatRepository> repository = m_repository;
        // The grid's callbacks: the grid goes with the page.
        m_sharedGrid = new AttachmentGrid(
            m_sharedMedia, container().read(mediaCacheManagerProvider),
            [this](const ChatMessage& message, const ChatMedia& media) {
                detach(openSharedMedia(message, media), u"group media not opened"_s);
            },
            [repository](const ChatMessage& message) {
                detach(repository->refreshMediaLinksThrottled(message), u"group media links not renewed"_s);
            },
            m_body);
        m_sharedGrid->setObjectName(u"sharedMedia"_s);
        m_sharedHolder->addWidget(m_sharedGrid);
    }
    m_sharedGrid->setVisible(!m_sharedMedia.isEmpty());

    // One moment serves both the icon and the status text, so they can't disagree about a mute
    // that is just ending.
    const QDateTime now = read(clockProvider)->now();
    const bool muted = room.isMutedAt(now);
    m_muteSection->setVisible(inGroup);
    m_muteRow->setTitle(pick(this, u"Mute", u"Дуугүй болгох"));
    m_muteRow->setIcon(muted ? AppIcon::mutedBell : AppIcon::bell);
    // The switch stands for notifications being on, so it is the opposite of muted.
    m_muteSwitch->setValue(!muted);
    const QString muteStatus = groupMuteStatusText(texts, room, now);
    m_muteRow->setSubtitle(muteStatus);
    m_muteSwitch->setAccessibleName(muteStatus);

    // This section takes the place of the mute and member sections once the user has left the
    // group.
    m_leftSection->setVisible(!inGroup);
    m_leftNote->setText(pick(this, u"You are no longer in this group", u"Та энэ группт байхгүй болсон"));
    m_removeChat->setTitle(pick(this, u"Remove from chats", u"Чатаас устгах"));
    m_removeChat->setEnabled(!m_busy);

    m_membersHeader->setVisible(inGroup);
    m_membersHeader->setTitle(memberCountText(texts, memberCount));
    showMembers(room, myId);

    // There can be someone to report even after leaving, so the section shows when either of its
    // two rows has a use.
    const std::optional<RoomMember> target = groupReportTarget(room, myId);
    m_actions->setVisible(inGroup || target.has_value());
    m_leave->setVisible(inGroup);
    m_leave->setEnabled(!m_busy);
    m_leave->setTitle(pick(this, u"Leave group", u"Группээс гарах"));
    m_report->setVisible(target.has_value());
    m_report->setTitle(pick(this, u"Report group", u"Группийн талаар гомдол гаргах"));
}

void GroupInfoScreen::showMembers(const ChatRoom& room, qint64 myId) {
    const AppLocalizations& texts = appLocalizationsOf(this);
    const QList<RoomMember> active = activeMembers(room);
    // The rows hold finished texts, so a change of language calls for new ones just as a change of
    // members does.
    const bool rowsChanged = !m_members || active != m_shownMembers || texts.localeName() != m_shownLanguage;
    if (rowsChanged) {
        // Deletes the add row along with the list, so m_addMembers is invalid until it is set
        // again below.
        delete m_members;
        m_shownMembers = active;
        m_shownLanguage = texts.localeName();
        const QString addTitle = pick(this, u"Add members", u"Гишүүн нэмэх");
        m_addMembers = new PersonTile(rowParts(new IconDisc(AppIcon::personAdd, kRowIcon), addTitle));
        m_addMembers->setObjectName(u"addMembers"_s);
        m_addMembers->setOnTap([this] { detach(addMembers(), u"group members not added"_s); });
        m_members = new ListSection(QString(), {m_addMembers}, m_body);
        m_members->setObjectName(u"memberList"_s);
        for (const RoomMember& member : active) {
            const QString name = memberDisplayName(texts, room, member.id);
            // A deleted member's avatar gets an empty name, while the row itself still shows the
            // display name.
            auto* avatar = new ProfileAvatar(container().read(mediaCacheManagerProvider), member.id, member.deleted ? QString() : name,
                                             kMemberAvatar);
            avatar->setPhotoLink(member.avatar ? member.avatar->id : QString(), member.avatar ? QUrl(member.avatar->url) : QUrl());
            QWidget* badge = nullptr;
            // Plain members get no badge; the null goes through rowParts() as a missing trailing
            // control.
            if (member.role != MemberRole::member) {
                badge = new RoleBadge(member.role == MemberRole::owner ? pick(this, u"Owner", u"Эзэн") : pick(this, u"Admin", u"Админ"));
                badge->setObjectName(u"role-"_s + QString::number(member.id));
            }
            auto* row = new PersonTile(
                rowParts(avatar, member.id == myId ? pick(this, u"You", u"Та") : name, badge));
            row->setObjectName(u"member-"_s + QString::number(member.id));
            // The member is captured by value, because the list it comes from ends with this
            // method. Whether there is anything to offer is decided at the long press, from the
            // room as it is then.
            row->setOnLongPress([this, member] { detach(showMemberActions(member), u"group member not changed"_s); });
            m_members->addRow(row);
        }
        m_membersHolder->addWidget(m_members);
    }
    // Outside the block above, because leaving the group or starting an action can change these
    // while the rows stay the same.
    m_members->setVisible(isInGroup());
    m_addMembers->setEnabled(!m_busy);
}

// Runs one action against the repository and returns true just when it finished without an
// exception. While another one runs it returns false at once, without a message. On failure
// errorText may supply the wording; if it is empty or returns nothing, errorMessage() decides, and
// if that gives no text either, nothing is shown.
QCoro::Task<bool> GroupInfoScreen::runAction(Action action, ErrorMapper errorText) {
    if (!m_repository || m_busy) {
        co_return false;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    m_busy = true;
    requestRebuild();
    // The failure is kept rather than handled in the catch block, so that success and failure both
    // pass the lines that clear m_busy.
    std::exception_ptr failure;
    try {
        co_await lifetime().guard(action(m_repository));
    } catch (const LifetimeEnded&) {
        // Passed on without touching m_busy or asking for a rebuild, since those belong to a page
        // whose lifetime has ended.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    m_busy = false;
    requestRebuild();
    if (!failure) {
        co_return true;
    }
    std::optional<QString> text = errorText ? errorText(failure) : std::nullopt;
    if (!text) {
        text = errorMessage(texts, failure);
    }
    if (text) {
        showSnackText(this, *text);
    }
    co_return false;
}

QCoro::Task<bool> GroupInfoScreen::confirm(QString message, QString confirmLabel) {
    ConfirmDialog dialog;
    dialog.text = message;
    dialog.cancelText = pick(this, u"Cancel", u"Болих");
    dialog.confirmText = confirmLabel;
    dialog.cancelKey = u"cancel"_s;
    dialog.confirmKey = u"confirm"_s;
    // Waits for the answer without setting m_busy, so the page's state can change while the
    // question is open.
    co_return co_await lifetime().guard(showConfirmDialog(this, std::move(dialog)));
}

QCoro::Task<> GroupInfoScreen::renameGroup() {
    if (!m_room || m_busy) {
        co_return;
    }
    const std::optional<QString> name = co_await lifetime().guard(showRenameGroupDialog(this, m_room->name.value_or(QString())));
    // The room is looked at again because a load may have replaced it while the dialog was open.
    // An empty or unchanged name sends nothing.
    if (!name || name->isEmpty() || !m_room || *name == m_room->name) {
        co_return;
    }
    const qint64 roomId = m_roomId;
    const CancelToken token = cancelToken();
    const QString newName = *name;
    // The lambda is a coroutine, so its captures must last until it finishes; runAction() takes
    // the action by value and keeps it while waiting. The captures are copies and include no
    // pointer to the page.
    co_await runAction([roomId, newName, token](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> {
        co_await repository->renameGroup(roomId, newName, token);
    });
}

// Picking and cropping happen before the busy flag is set. If another action starts meanwhile,
// runAction() turns this one away and the picked photo is dropped.
QCoro::Task<> GroupInfoScreen::changePhoto() {
    if (m_busy) {
        co_return;
    }
    const std::shared_ptr<PhotoCropPicker> picker = read(photoCropPickerProvider);
    std::optional<JpegImage> photo;
    try {
        photo = co_await lifetime().guard(picker->pickAndCrop(pick(this, u"Crop photo", u"Зураг тайрах")));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // The picker runs outside runAction(), so its failures have to be shown here.
        if (const std::optional<QString> text = errorMessage(appLocalizationsOf(this), std::current_exception())) {
            showSnackText(this, *text);
        }
        co_return;
    }
    // No photo without an exception means that nothing was picked, so there is nothing to report.
    if (!photo) {
        co_return;
    }
    const std::shared_ptr<MediaUploader> uploader = read(mediaUploaderProvider);
    const qint64 roomId = m_roomId;
    const CancelToken token = cancelToken();
    const JpegImage jpeg = *photo;
    // The upload and the change are one action: a failed upload changes nothing.
    co_await runAction([uploader, roomId, token, jpeg](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> {
        const QString mediaId = co_await uploader->uploadJpegBytes(jpeg.bytes(), jpeg.width(), jpeg.height(), token);
        co_await repository->setGroupAvatar(roomId, mediaId, token);
    });
}

QCoro::Task<> GroupInfoScreen::removePhoto() {
    const qint64 roomId = m_roomId;
    const CancelToken token = cancelToken();
    co_await runAction([roomId, token](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> {
        // An absent media id clears the photo, by the same call that changePhoto() uses to set
        // one.
        co_await repository->setGroupAvatar(roomId, std::nullopt, token);
    });
}

QCoro::Task<> GroupInfoScreen::addMembers() {
    if (!m_room || m_busy) {
        co_return;
    }
    QList<qint64> existing;
    for (const RoomMember& member : activeMembers(*m_room)) {
        existing << member.id;
    }
    // The picker is given the current members' ids and the limit worked out from this room.
    // m_repository can't be null here: m_room is set by load(), which runs just when there is a
    // repository.
    AddMembersScreen::Setup setup{m_repository->rooms(), existing, pick(this, u"Add members", u"Гишүүн нэмэх"), addMembersLimit(*m_room)};
    const std::optional<QList<qint64>> chosen = co_await lifetime().guard(showAddMembersScreen(this, container(), std::move(setup)));
    if (!chosen || chosen->isEmpty()) {
        co_return;
    }
    const qint64 roomId = m_roomId;
    const CancelToken token = cancelToken();
    const QList<qint64> userIds = *chosen;
    // Looked up before the action starts, so the mapper below carries the finished text and does
    // not need the page.
    const QString tooMany = pick(this, u"You can add at most 100 people at a time", u"Нэг удаад хамгийн ихдээ 100 хүн нэмэх боломжтой");
    co_await runAction(
        [roomId, userIds, token](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> {
            co_await repository->addMembers(roomId, userIds, token);
        },
        [tooMany](const std::exception_ptr& failure) -> std::optional<QString> {
            // Rethrowing is how the type behind an exception_ptr is found. Anything but this one
            // code returns no text, and runAction() then falls back to the general message.
            try {
                std::rethrow_exception(failure);
            } catch (const ApiError& error) {
                if (error.code() == u"INVALID_GROUP"_s) {
                    return tooMany;
                }
            } catch (...) {
            }
            return std::nullopt;
        });
}

// Takes the member by value: the row it came from may be deleted by a rebuild while the sheet is
// open.
QCoro::Task<> GroupInfoScreen::showMemberActions(RoomMember member) {
    if (!m_room || m_busy || !m_repository) {
        co_return;
    }
    // Worked out from the current room at the moment of the press. Without any permission no sheet
    // opens at all.
    const MemberPermissions permissions = memberPermissions(*m_room, m_repository->userId(), member);
    if (!permissions.any()) {
        co_return;
    }
    // The last word of each entry, such as "admin", is what the sheet hands back and what the
    // branches below compare. Removal is the final else, so a further entry would need a branch of
    // its own before it.
    QList<SheetEntry> entries;
    if (permissions.makeAdmin) {
        entries << SheetEntry{u"makeAdmin"_s, MediaIcon::shield, pick(this, u"Make admin", u"Админ болгох"), u"admin"_s};
    }
    if (permissions.removeAdmin) {
        entries << SheetEntry{u"unmakeAdmin"_s, MediaIcon::shield, pick(this, u"Remove as admin", u"Админаас буулгах"), u"unadmin"_s};
    }
    if (permissions.remove) {
        entries << SheetEntry{u"removeMember"_s, MediaIcon::personRemove, pick(this, u"Remove from group", u"Группээс хасах"),
                              u"remove"_s, true, true};
    }
    const std::optional<QString> chosen = co_await lifetime().guard(showChoiceSheet(this, entries));
    // The room is needed again for the name, and a load may have cleared it while the sheet was
    // open.
    if (!chosen || !m_room) {
        co_return;
    }
    const QString name = memberDisplayName(appLocalizationsOf(this), *m_room, member.id);
    // The question is put together per language because the name stands first in Mongolian, with a
    // suffix, and inside the sentence in English.
    const bool mongolian = isMongolian(appLocalizationsOf(this));
    const qint64 roomId = m_roomId;
    const qint64 userId = member.id;
    const CancelToken token = cancelToken();
    Action action;
    QString question;
    QString label;
    if (*chosen == u"admin"_s) {
        question = mongolian ? name + u"-г админ болгох уу?"_s : u"Make "_s + name + u" an admin?"_s;
        label = pick(this, u"Make admin", u"Админ болгох");
        action = [roomId, userId, token](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> {
            co_await repository->setAdmin(roomId, userId, true, token);
        };
    } else if (*chosen == u"unadmin"_s) {
        question = mongolian ? name + u"-г админаас буулгах уу?"_s : u"Remove "_s + name + u" as admin?"_s;
        label = pick(this, u"Remove as admin", u"Админаас буулгах");
        action = [roomId, userId, token](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> {
            co_await repository->setAdmin(roomId, userId, false, token);
        };
    } else {
        question = mongolian ? name + u"-г группээс хасах уу?"_s : u"Remove "_s + name + u" from the group?"_s;
        label = pick(this, u"Remove from group", u"Группээс хасах");
        action = [roomId, userId, token](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> {
            co_await repository->removeMember(roomId, userId, token);
        };
    }
    // If another action began while the question was open, runAction() returns false and this one
    // is not carried out.
    if (co_await confirm(question, label)) {
        co_await runAction(std::move(action));
    }
}

QCoro::Task<> GroupInfoScreen::leaveGroup() {
    if (!isInGroup() || m_busy) {
        co_return;
    }
    if (!co_await confirm(pick(this, u"Leave this group? The messages on this phone stay.", u"Группээс гарах уу? Утсан дээрх мессежүүд үлдэнэ."),
                          pick(this, u"Leave group", u"Группээс гарах"))) {
        co_return;
    }
    const qint64 roomId = m_roomId;
    const CancelToken token = cancelToken();
    // Fetched before the action, so that moving on afterwards uses a local copy.
    const Navigation navigation = read(navigationProvider);
    const bool left = co_await runAction([roomId, token](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> {
        co_await repository->leaveGroup(roomId, token);
    });
    // The chat list opens after a success alone; after a failure the page stays, with the message
    // from runAction().
    if (left) {
        navigation.go(u"/home/chats"_s);
    }
}

QCoro::Task<> GroupInfoScreen::removeFromChats() {
    // The reverse of the check in leaveGroup(): a group the user is still in has to be left first.
    if (isInGroup() || m_busy) {
        co_return;
    }
    if (!co_await confirm(pick(this, u"Remove this group from your chats? Its messages on this phone go too.",
                               u"Энэ группийг чатын жагсаалтаасаа устгах уу? Утсан дээрх мессежүүд нь устна."),
                          pick(this, u"Remove from chats", u"Чатаас устгах"))) {
        co_return;
    }
    const qint64 roomId = m_roomId;
    const Navigation navigation = read(navigationProvider);
    const bool removed = co_await runAction(
        [roomId](std::shared_ptr<ChatRepository> repository) -> QCoro::Task<> { co_await repository->removeLeftGroup(roomId); });
    if (removed) {
        navigation.go(u"/home/chats"_s);
    }
}

QCoro::Task<> GroupInfoScreen::reportGroup() {
    if (!m_room || !m_repository) {
        co_return;
    }
    // Worked out afresh, as the room may have changed since the row was shown.
    const std::optional<RoomMember> target = groupReportTarget(*m_room, m_repository->userId());
    if (!target) {
        co_return;
    }
    // A report about a group asks no block question: it is about the group, not a person.
    ReportTarget about;
    // The report names a member as well as the room; groupReportTarget() picks that member.
    about.userId = target->id;
    about.roomId = m_roomId;
    co_await reportUser(this, container(), true, about, cancelToken());
}

QCoro::Task<> GroupInfoScreen::openMute() {
    if (!m_room) {
        co_return;
    }
    // The sheet gets the repository and makes the change itself, so this skips runAction() and the
    // other actions stay enabled meanwhile. The new state comes back through the repository's
    // signal.
    co_await showMuteChatSheet(this, m_repository, *m_room, cancelToken(), read(clockProvider)->now());
}

// Message and media are taken by value, as the grid that passed them may be replaced while the
// viewer is open.
QCoro::Task<> GroupInfoScreen::openSharedMedia(ChatMessage message, ChatMedia media) {
    const QList<ChatMedia> visual = message.visualMedia();
    // Finds the tapped item by its id to get the viewer's first page: the third of three pictures
    // gives 2. If the id is not there, the viewer starts at 0.
    const auto position = std::find_if(visual.begin(), visual.end(), [&](const ChatMedia& m) { return m.id == media.id; });
    const std::shared_ptr<ChatRepository> repository = m_repository;
    ChatMessageOps ops;
    // The viewer's operations hold the repository itself, so they don't go through the page.
    ops.ensureFreshMediaLinks = [repository](ChatMessage shown) { return repository->ensureFreshMediaLinks(std::move(shown)); };
    ops.refreshMediaLinksThrottled = [repository](ChatMessage shown) {
        return repository->refreshMediaLinksThrottled(std::move(shown));
    };
    co_await openChatMediaViewer(this, ops, container().read(mediaCacheManagerProvider),
                                 defaultChatVideoViewBuilder(container().read(appLifecycleProvider)),
                                 [this](QWidget* page) { showFullScreenPage(this, page); }, message,
                                 position == visual.end() ? 0 : static_cast<int>(position - visual.begin()));
}

} // namespace ravolin
