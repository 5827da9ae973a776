/*
 * Runs the page of one chat room, keeping the app bar, the message list and the composer dock in
 * step with the chat repository. A repository change requests a rebuild, which compares the room's
 * revision with the one last loaded; a difference starts reload(), which replaces m_room and
 * m_messages and redraws the rows and the page's state from them. What the user does flows the
 * other way, from the composer or the voice recorder into the repository's sendMessage(). The
 * screen's own coroutines wait through its lifetime guard, so that after a wait they do not touch
 * the members of a closed screen.
 */
#include "features/chat/ui/chat_room_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/async/timer_factory.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_client.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_style.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/navigation.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/snack_bar_host.h"
#include "core/util/allocator_memory.h"
#include "core/util/log.h"
#include "features/calls/call_providers.h"
#include "features/calls/direct_call_buttons.h"
#include "features/calls/group_call_banner.h"
#include "features/calls/group_call_buttons.h"
#include "features/calls/group_call_actions.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/data/send_errors.h"
#include "features/chat/ui/chat_room_media.h"
#include "features/chat/ui/chat_room_parts.h"
#include "features/chat/ui/chat_room_voice.h"
#include "features/chat/ui/chat_texts.h"
#include "features/chat/ui/composer_field.h"
#include "features/chat/ui/emoji_picker.h"
#include "features/chat/ui/mention_picker.h"
#include "features/chat/ui/message_rows.h"
#include "features/chat/ui/room_list_rules.h"
#include "features/chat/ui/voice_recorder_button.h"
#include "features/chat/ui/voice_recorder_panel.h"
#include "features/chat/ui/voice_texts.h"
#include "features/media/attachment_views.h"
#include "features/media/media_cache_manager.h"
#include "features/media/temporary_files.h"
#include "features/media/voice/voice_media_library.h"
#include "features/people/user.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Height of the app bar.
constexpr int kAppBarHeight = 76;
// Space after the app bar's last action.
constexpr int kAppBarEndGap = 12;
// The composer row's padding and the gap between its parts.
constexpr QMargins kComposerPadding{16, 8, 16, 10};
constexpr int kComposerGap = 4;
// The send button: box, corners and icon.
constexpr qreal kSendBox = 41;
constexpr qreal kSendRadius = 13;
constexpr qreal kSendIcon = 19;
// Older pages a jump to an answered message loads at most while looking for it.
constexpr int kJumpAttempts = 8;
// How long the list takes to glide to the answered message.
constexpr std::chrono::milliseconds kJumpGlide{200};
// How long the answered message stays highlighted once the list is there.
constexpr std::chrono::milliseconds kJumpHighlight{1500};

QString pick(const QWidget* widget, const QString& english, const QString& mongolian) {
    return localizedText(widget, english, mongolian);
}

// A bar that paints the surface with a line along one edge.
class EdgedBar final : public QWidget {
public:
    EdgedBar(PaletteRole fill, bool lineAtTop, QWidget* parent = nullptr)
        : QWidget(parent), m_fill(fill), m_lineAtTop(lineAtTop) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Looked up at each paint: the bar stores a role and not a colour, so a palette change
        // needs no more than a repaint.
        const AppPalette& palette = AppPalette::of(this);
        painter.fillRect(rect(), palette.color(m_fill));
        // The line lies inside the bar, at y = 0 or, for the 76 px app bar, at y = 75. The layouts
        // of both bars leave a 1 px margin on that edge so that no child covers it.
        painter.fillRect(QRect(0, m_lineAtTop ? 0 : height() - 1, width(), 1), palette.border);
    }

private:
    PaletteRole m_fill;
    bool m_lineAtTop;
};

// Stores a recorded voice message for sending, as a message of its own. When it cannot
// be stored, the recording is deleted and the failure passed on.
QCoro::Task<> storeVoiceMessage(std::shared_ptr<ChatRepository> repository, qint64 roomId, PreparedAttachment voice,
                                std::optional<ChatMessage> replyTo) {
    // C++ does not allow co_await inside a catch block, so the exception is carried out of it and
    // the file is deleted below.
    std::exception_ptr failure;
    try {
        // Thrown inside the try on purpose: without a repository the recording takes the same way
        // out as a failed store and is deleted too.
        if (!repository) {
            throw StateError(QStringLiteral("no chat"));
        }
        // The list gets a copy of the voice, because voice.path is still needed if the store
        // fails. The text is empty, since a voice message carries none.
        co_await repository->sendMessage(roomId, QString(), {voice}, std::move(replyTo));
    } catch (...) {
        failure = std::current_exception();
    }
    // The deletion is awaited before the rethrow, so whoever catches the failure finds the
    // recording already dealt with.
    if (failure) {
        co_await deleteTemporaryFiles({voice.path});
        std::rethrow_exception(failure);
    }
}

// Absent, non-numeric and overflowing text all give nothing: "12" becomes 12, while "12a" fails
// the conversion. The constructor turns nothing into room 0.
std::optional<qint64> parseRoomId(const std::optional<QString>& text) {
    bool ok = false;
    const qint64 id = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

// The order of the steps matters here. The media helper must exist before the download connection
// and the dock, which use its parts; the dock must exist before makeVoice(), which inserts widgets
// into its rows; the first rebuild comes after them all.
ChatRoomScreen::ChatRoomScreen(const std::optional<QString>& idText, QWidget* parent)
    : ConsumerWidget(parent), m_roomId(parseRoomId(idText).value_or(0)) {
    setObjectName(QStringLiteral("ChatRoomScreen"));
    setAutoFillBackground(false);
    const std::shared_ptr<CachedImageLoader> mediaCache = container().read(mediaCacheManagerProvider);
    m_repository = read(chatRepositoryProvider);
    ChatRoomMediaSetup media;
    // Must follow the read of m_repository, because messageOps() captures a weak pointer to
    // whatever that member holds at this moment.
    media.ops = messageOps();
    // The same token the rebuild watches: closing the room cancels what its media started.
    media.roomToken = container().read(screenCancelTokenProvider(QStringLiteral("chat-") + QString::number(m_roomId)));
    media.myId = m_repository ? m_repository->userId() : 0;
    media.host.startReply = [this](const ChatMessage& message) { startReply(message); };
    media.host.stopMedia = [this] { stopMedia(); };
    media.host.memberName = [this](const ChatRoom& room, qint64 userId) {
        return memberDisplayName(appLocalizationsOf(this), room, userId);
    };
    media.host.formatTime = [this](const Timestamp& time) { return formatChatTime(time.toDateTime(), read(clockProvider)->now()); };
    // Goes through the member and not a captured pointer, so once rebuild() has dropped an ended
    // repository the answer is simply no progress.
    media.uploadProgress = [this](const QString& clientId) -> std::optional<double> {
        return m_repository ? m_repository->uploadProgress(clientId) : std::nullopt;
    };
    m_media = new ChatRoomMedia(this, container(), std::move(media));

    m_appBar = new EdgedBar(PaletteRole::surface, false);
    m_appBar->setFixedHeight(kAppBarHeight);
    // Made without a parent: buildAppBar() adds the title and the buttons to the bar's layout,
    // which makes the bar their parent. The banner joins the page's own layout further down.
    m_title = new ChatRoomTitle(mediaCache);
    m_callButtons = new DirectCallButtons;
    m_groupCallButtons = new GroupCallButtons;
    m_groupCallBanner = new GroupCallBanner;
    buildAppBar(m_appBar);

    auto* messageArea = new QWidget;
    auto* stack = new QGridLayout(messageArea);
    stack->setContentsMargins(0, 0, 0, 0);
    m_model = new MessageListModel(this);
    m_list = new MessageListView;
    m_list->setModel(m_model);
    m_list->setPhotoLoader(mediaCache);
    MessageListView::Actions actions;
    actions.nearOldestEnd = [this] { onNearOldestEnd(); };
    actions.reply = [this](const MessageRow& row) { startReply(row.message); };
    actions.tap = [this](const MessageRow& row) { m_media->tapMessage(row.message); };
    // A press needs the loaded room beside the message, so it is ignored while m_room is empty.
    actions.longPress = [this](const MessageRow& row) {
        if (m_room) {
            m_media->pressMessage(*m_room, row.message);
        }
    };
    // The coroutine takes the quote by value. The reference given to this callback need not live
    // past the coroutine's first wait.
    actions.quoteTap = [this](const MessageRow&, const QuotedReply& quote) {
        detach(jumpToAnsweredMessage(quote), QStringLiteral("answered message not shown"));
    };
    actions.openMedia = [this](const MessageRow& row, int index) { m_media->openMedia(row.message, index); };
    actions.openFile = [this](const MessageRow& row) { m_media->openFile(row.message); };
    actions.mediaLoadFailed = [this](const MessageRow& row) { m_media->mediaLoadFailed(row.message); };
    m_list->setActions(std::move(actions));
    m_list->setTime(read(clockProvider), read(timerFactoryProvider));
    // The list gets questions to ask, not values. That is why rebuild() can show new progress by
    // repainting the viewport, without building rows again.
    m_list->setAttachmentState([this](const QString& clientId) { return m_media->uploadProgress(clientId); },
                               [this](const QString& mediaId) { return m_media->downloads().isDownloading(mediaId); });
    // What counts is whether any download is left: with two running, the end of the first still
    // passes true, and the end of the second passes false.
    connect(&m_media->downloads(), &AttachmentDownloads::downloadingChanged, this,
            [this] { m_list->setDownloadsRunning(!m_media->downloads().downloading().isEmpty()); });
    m_empty = new EmptyConversationView(mediaCache);
    m_empty->hide();
    // The placeholder lies over the list in the same cell.
    stack->addWidget(m_list, 0, 0);
    // Added after the list, so it is the later sibling and is drawn above it.
    stack->addWidget(m_empty, 0, 0);

    m_dock = new EdgedBar(PaletteRole::background, true);
    m_mentionPicker = new MentionPicker(mediaCache, [this](const RoomMember& member) { insertMention(member); });
    m_replyBar = new ReplyBar([this] { clearReply(); });
    m_composer = new ComposerField;
    m_send = new RvIconButton(AppIcon::send, QString(), [this] { onSendPressed(); }, RvIconButtonVariant::primary);
    buildDock(m_dock);

    m_notice = new ChatNoticeBar;
    m_unblock = new QPushButton;
    m_unblock->setObjectName(QStringLiteral("unblockBar"));
    setButtonVariant(m_unblock, ButtonVariant::text);
    // The action is read at the click, not captured, so a menu provider that changed since is
    // respected. The false argument means unblock.
    connect(m_unblock, &QPushButton::clicked, this, [this] {
        const RoomMenuActions& menu = read(roomMenuActionsProvider);
        if (menu.setBlocked && m_room) {
            menu.setBlocked(this, *m_room, false, m_cancelToken);
        }
    });
    m_unblock->hide();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_appBar);
    page->addWidget(m_groupCallBanner);
    // The one row with a stretch: the list takes the height the other rows leave, and gains or
    // loses it as the dock, the notice or the banner comes and goes.
    page->addWidget(messageArea, 1);
    page->addWidget(m_dock);
    page->addWidget(m_notice);
    // These three wait for showState() to have a room. The hidden dock also serves as a mark
    // there: its first appearance is what gives the composer the focus.
    messageArea->hide();
    m_dock->hide();
    m_notice->hide();

    if (m_repository) {
        // One look per turn, however many changes it brought.
        connect(m_repository.get(), &ChatRepository::changed, this, [this] { requestRebuild(); });
        connect(m_repository.get(), &ChatRepository::chatError, this, [this](const ChatErrorEvent& event) { onChatError(event); });
        m_repository->setOpenRoom(m_roomId);
        // Without a signed-in user there is no repository and m_voice stays null, which is why the
        // methods below test it before use.
        makeVoice();
    }
    connect(read(appLifecycleProvider).get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::paused || state == AppLifecycleState::hidden) {
            stopMedia();
        }
    });
    // Reacts to the change and not to the state: media stops when the flag turns from false, or
    // from no earlier value, to true. A repeated true does nothing.
    listen(callActiveProvider, [this](const std::optional<bool>& previous, const bool& active) {
        if (active && !previous.value_or(false)) {
            stopMedia();
        }
    });
    // Comes last because rebuild() uses the list, the title, the dock and the notice made above.
    rebuildNow();
}

ChatRoomScreen::~ChatRoomScreen() {
    // Qt would cut this connection in the base destructor, after this class's members are gone.
    // Cutting it first keeps a late signal from asking a half-destroyed screen to rebuild.
    disconnect(m_liveGroupCalls);
    // The player and then the recorder, whose unfinished recording is deleted.
    m_voice.reset();
    if (m_repository) {
        // Cut before setOpenRoom() below, so that nothing the repository signals from there on
        // comes back into this screen while it is being torn down.
        disconnect(m_repository.get(), nullptr, this, nullptr);
        // Another room's screen may have opened before this one closed: its room stays open.
        if (m_repository->openRoomId() == m_roomId) {
            m_repository->setOpenRoom(std::nullopt);
        }
    }
    // A history scrolled far back leaves megabytes freed behind: back to the system.
    releaseFreeMemorySoon();
}

void ChatRoomScreen::buildAppBar(QWidget* bar) {
    m_back = new FlatIconButton(AppIcon::arrowBack, 22, QString());
    m_back->setObjectName(QStringLiteral("back"));
    connect(m_back, &QAbstractButton::clicked, this, [this] { read(navigationProvider).go(QStringLiteral("/home/chats")); });
    m_title->setOnTap([this] { onTitleTapped(); });
    m_groupInfo = new RvIconButton(AppIcon::info, QString(), [this] {
        read(navigationProvider).go(QStringLiteral("/home/chats/group?id=") + QString::number(m_roomId));
    }, RvIconButtonVariant::outlined);
    m_groupInfo->setObjectName(QStringLiteral("groupInfo"));
    m_menu = new RoomMenuButton([this](const QString& value) { onMenuSelected(value); });
    auto* row = new QHBoxLayout(bar);
    // The bottom margin of 1 keeps the row off the line that the bar paints along its lower edge.
    row->setContentsMargins(8, 0, kAppBarEndGap, 1);
    row->setSpacing(4);
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    // The title takes the spare width, which pushes the buttons to the far end whichever of them
    // are showing.
    row->addWidget(m_title, 1);
    row->addWidget(m_callButtons, 0, Qt::AlignVCenter);
    row->addWidget(m_groupCallButtons, 0, Qt::AlignVCenter);
    row->addWidget(m_groupInfo, 0, Qt::AlignVCenter);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
}

void ChatRoomScreen::buildDock(QWidget* dock) {
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setGeometryOfBox(kSendBox, kSendRadius, kSendIcon);
    auto* buttonHolder = new QWidget;
    // The send button and the record button share this holder, so they take turns in one place.
    // makeVoice() adds the second one through this member.
    m_composerButton = buttonHolder;
    buttonHolder->setObjectName(QStringLiteral("composerButton"));
    auto* buttonLayout = new QHBoxLayout(buttonHolder);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(m_send);
    // onTextChanged() returns early when the text is the same as before, so the media parts are
    // brought up to date separately.
    connect(m_composer, &ComposerField::textChanged, this, [this] {
        onTextChanged();
        showMediaParts();
    });
    connect(m_media, &ChatRoomMedia::dockChanged, this, [this] {
        showComposerRow();
    });
    connect(m_media, &ChatRoomMedia::emojiChosen, this, [this](const QString& emoji) { insertEmoji(emoji); });
    connect(m_media, &ChatRoomMedia::emojiClosedByToggle, this, [this] { m_composer->setFocus(); });
    connect(m_composer, &ComposerField::edited, this, [this] { onComposerEdited(); });
    m_composer->setKeyFilter([this](QKeyEvent* event) { return onComposerKey(event); }, [this] { return composerWantsEscape(); });

    auto* composerRow = new QHBoxLayout;
    // Kept so that makeVoice() can insert the recording panel into this row later.
    m_composerRow = composerRow;
    composerRow->setContentsMargins(kComposerPadding);
    composerRow->setSpacing(kComposerGap);
    // The parts of the row are aligned to the bottom, so the buttons stay beside the last line
    // when the composer grows taller.
    composerRow->addWidget(m_media->attachButton(), 0, Qt::AlignBottom);
    composerRow->addWidget(m_composer, 1, Qt::AlignBottom);
    composerRow->addWidget(m_media->galleryButton(), 0, Qt::AlignBottom);
    composerRow->addWidget(m_media->emojiButton(), 0, Qt::AlignBottom);
    composerRow->addWidget(buttonHolder, 0, Qt::AlignBottom);
    auto* replyHolder = new QHBoxLayout;
    replyHolder->setContentsMargins(kComposerPadding.left(), 10, kComposerPadding.right(), 0);
    replyHolder->addWidget(m_replyBar);
    auto* column = new QVBoxLayout(dock);
    // The top margin of 1 leaves room for the line the dock paints along its upper edge.
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_mentionPicker);
    column->addLayout(replyHolder);
    column->addWidget(m_media->strip());
    column->addLayout(composerRow);
    column->addWidget(m_media->emojiPanel());
    m_mentionPicker->hide();
    m_replyBar->hide();
}

bool ChatRoomScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Noted here and used in rebuild(): the rows hold texts built in the old language, and the
        // flag makes the next rebuild build them again even if no message changed.
        m_languageChanged = true;
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void ChatRoomScreen::hideEvent(QHideEvent* event) {
    // Another page covers the room, or its branch went out of sight.
    stopMedia();
    ConsumerWidget::hideEvent(event);
}

// Reached when the page hides, when the app goes to the background, when a call becomes active and
// through the media helper's host. The signal goes out even without a voice part, so its listeners
// hear of the stop in a signed-out room too.
void ChatRoomScreen::stopMedia() {
    if (m_voice) {
        m_voice->stopMedia();
    }
    emit mediaStopRequested();
}

void ChatRoomScreen::makeVoice() {
    ChatRoomVoice::Collaborators voice;
    // The provider holds a factory, and the second pair of parentheses calls it to get the
    // recorder service.
    voice.recorder.recorderService = read(audioRecorderServiceProvider)();
    voice.recorder.outboxDirectory = read(outboxDirectoryProvider);
    // A recording that finishes just after the room closed is sent all the same.
    voice.recorder.sendVoice = [this, mounted = lifetime().token(), repository = m_repository,
                                roomId = m_roomId](PreparedAttachment recording) {
        // Members may be used only in this branch. The other one runs after the screen has ended,
        // so it works from the captured repository and room id alone and sends no reply reference,
        // which went with the screen.
        if (!mounted.isCancelled()) {
            detach(sendVoiceMessage(std::move(recording)), QStringLiteral("voice message not sent"));
        } else {
            detach(storeVoiceMessage(repository, roomId, std::move(recording), std::nullopt),
                   QStringLiteral("voice message not stored"));
        }
    };
    voice.recorder.showProblem = [this](VoiceProblem problem) { showVoiceHint(this, problem); };
    voice.recorder.clock = read(recorderClockProvider);
    voice.recorder.timers = read(timerFactoryProvider);
    voice.recorder.holds = read(outboxHoldsProvider);
    voice.handleFactory = read(audioPlaybackHandleProvider);
    // No null test is needed, as makeVoice() runs only with a repository. The captured pointer
    // keeps that repository alive for as long as the voice part lives, even after rebuild() has
    // reset m_repository.
    voice.ensureFreshLinks = [repository = m_repository](ChatMessage message) {
        return repository->ensureFreshMediaLinks(std::move(message));
    };
    voice.refreshLinks = [repository = m_repository](ChatMessage message) {
        return repository->refreshMediaLinksThrottled(std::move(message));
    };
    // Answers with the messages held at the moment of asking, so a reload needs no new callback.
    voice.messages = [this] { return m_messages; };
    m_voice = std::make_unique<ChatRoomVoice>(std::move(voice));
    m_list->setVoicePlayer(&m_voice->player());

    m_recordingRow = new VoiceRecorderPanel(&m_voice->recorder());
    // Goes to the front of the row with the same stretch as the composer. showComposerRow() shows
    // one of the two at a time, and that one fills the row.
    m_composerRow->insertWidget(0, m_recordingRow, 1, Qt::AlignBottom);
    m_recordingRow->hide();
    m_record = new VoiceRecorderButton(&m_voice->recorder());
    m_composerButton->layout()->addWidget(m_record);
    m_record->hide();
    connect(&m_voice->recorder(), &VoiceRecorderController::changed, this, [this] { showComposerRow(); });
}

QCoro::Task<> ChatRoomScreen::sendVoiceMessage(PreparedAttachment voice) {
    // The voice message answers the message being answered; a failed send does not put
    // the answer back.
    const std::optional<ChatMessage> replyTo = std::exchange(m_replyTo, std::nullopt);
    // The dock is redrawn to take the reply bar away, which is needed only if an answer was in
    // progress.
    if (replyTo) {
        showDock();
    }
    std::exception_ptr failure;
    try {
        co_await lifetime().guard(storeVoiceMessage(m_repository, m_roomId, std::move(voice), replyTo));
    } catch (const LifetimeEnded&) {
        // Must come before the general catch, which would store this exception as a failed send
        // and carry on using the members of a screen that has ended.
        throw;
    } catch (...) {
        failure = std::current_exception();
        logFailure(QStringLiteral("voice message not stored"), failure);
    }
    // A failure without a text of its own still gets the general line here, because the recording
    // is gone and the user has nothing left on screen to show it.
    if (failure && LocalizationsScope::find(this)) {
        showSnackText(this, errorMessage(appLocalizationsOf(this), failure)
                                .value_or(pick(this, QStringLiteral("Message not sent"), QStringLiteral("Мессеж илгээгдсэнгүй"))));
    }
}

void ChatRoomScreen::rebuild() {
    // The watch calls come before any early return, so that a later change of these providers
    // still leads to a new rebuild.
    m_cancelToken = watch(screenCancelTokenProvider(QStringLiteral("chat-") + QString::number(m_roomId)));
    watch(roomMenuActionsProvider);
    m_callActive = watch(callActiveProvider);
    followCalls();
    // A repository that ended (the user signed out) takes no more work from this screen,
    // which the router is about to close.
    if (m_repository && (watch(chatRepositoryProvider) != m_repository || m_repository->isDisposed())) {
        // From here on a null m_repository marks a signed-out screen: loads and sends return at
        // once, and showState() leaves little more than the bare bar.
        disconnect(m_repository.get(), nullptr, this, nullptr);
        m_repository.reset();
    }
    // The store is read again only when the room or its messages may have changed.
    if (m_repository && m_loadedRevision != m_repository->roomRevision(m_roomId)) {
        detach(reload(), QStringLiteral("chat room not loaded"));
    }
    // Loading needs no texts, so it may start before the screen has its localizations, while
    // everything below needs them. A language change noted earlier stays noted, because the flag
    // is not read before this return.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    // A long upload pause beginning or ending changes the bubbles of what still uploads.
    if (std::exchange(m_languageChanged, false) || uploadWaitNow() != m_shownUploadWait) {
        // With a room loaded, showMessages() also stores the current wait in m_shownUploadWait, so
        // the next rebuild sees no difference and leaves the rows alone.
        showMessages();
    }
    showState();
    showCallOffers();
    // Upload progress and downloads show in the bubbles without a new row.
    m_list->viewport()->update();
}

void ChatRoomScreen::followCalls() {
    const std::shared_ptr<GroupCallActions> groupCalls = watch(groupCallActionsProvider);
    // Compared while m_calls still holds the previous pointer, which is overwritten at the end.
    // Without the comparison each rebuild would renew the connection.
    if (groupCalls != m_calls.groupCalls) {
        // Dropped even when there is no successor, so that the former actions object no longer
        // triggers rebuilds.
        disconnect(m_liveGroupCalls);
        if (groupCalls) {
            m_liveGroupCalls = connect(groupCalls.get(), &GroupCallActions::changed, this, [this] { requestRebuild(); });
        }
    }
    // Uses m_callActive, so rebuild() must refresh that flag before it calls this method.
    m_calls = CallStartContext{watch(callControllerProvider), groupCalls, m_callActive};
}

// Updates the row builder and tells whether the offer changed, so the caller knows if the rows
// need building again.
bool ChatRoomScreen::followCallOffer() {
    const bool offered = m_room && chatCallAction(*m_room, m_calls, CallKind::voice).offered;
    m_rows.setCallsOffered(offered);
    // exchange() stores the new value and returns the old one: going from false to true gives
    // true, and staying at true gives false.
    return std::exchange(m_callsOffered, offered) != offered;
}

void ChatRoomScreen::showCallOffers() {
    if (followCallOffer()) {
        showMessages();
    }
    // The cards' buttons follow the call-active flag.
    m_list->setCallCardAction([this](CallKind kind) -> std::function<void()> {
        // Asks for the kind of the card itself, unlike followCallOffer(), which looks at voice
        // calls alone. Without a room the result is an empty function, meaning no action.
        return m_room ? chatCallAction(*m_room, m_calls, kind).run : nullptr;
    });
}

// ---- Loading ----------------------------------------------------------------------

QCoro::Task<> ChatRoomScreen::reload() {
    if (!m_repository || m_repository->isDisposed()) {
        co_return;
    }
    // Noted before the first wait. If revision 7 is noted and a change makes it 8 while the store
    // is being read, the next rebuild finds 7 against 8 and loads again. Noted afterwards, that
    // change would be missed.
    m_loadedRevision = m_repository->roomRevision(m_roomId);
    // Copied before the first wait, so a page added by loadOlder() meanwhile does not alter this
    // load. loadOlder() runs a reload of its own with the wider window.
    const int window = m_window;
    std::optional<ChatRoom> room = co_await lifetime().guard(m_repository->roomById(m_roomId));
    QList<ChatMessage> messages = co_await lifetime().guard(m_repository->loadMessages(m_roomId, window));
    // Both results are put in place after the last wait, so no rebuild can run in between and pair
    // the new room with the old messages.
    m_room = std::move(room);
    m_messages = std::move(messages);
    // The result is ignored because the rows are built again on the next line anyway. What matters
    // is that the row builder knows the offer before that.
    followCallOffer();
    showMessages();
    showState();
    if (m_voice) {
        m_voice->onMessagesReloaded(m_messages);
    }
}

QCoro::Task<> ChatRoomScreen::loadOlder() {
    if (!m_repository || m_repository->isDisposed() || m_loadingOlder || m_noMoreOlder) {
        co_return;
    }
    // Set before the first wait, so that further scroll reports and jumps find a load under way
    // and do not start a second one.
    m_loadingOlder = true;
    try {
        const QList<ChatMessage> stored =
            co_await lifetime().guard(m_repository->loadMessages(m_roomId, m_window + kPageSize));
        // Looks in the store first. If 100 messages show and the wider read gives 130, the older
        // ones are already stored and the window just grows by a page; the repository is asked for
        // older ones only when the store has no more to give.
        if (stored.size() > m_messages.size()) {
            m_window += kPageSize;
        } else if (co_await lifetime().guard(m_repository->loadOlder(m_roomId))) {
            m_window += kPageSize;
        } else {
            // Neither the store nor the repository had anything older. From now on scrolling and
            // jumps no longer ask.
            m_noMoreOlder = true;
        }
        // The flag is still set during this reload, so rows that change near the oldest end do not
        // set off another load.
        co_await lifetime().guard(reload());
    } catch (const LifetimeEnded&) {
        // Leaves without resetting m_loadingOlder, because that member ended together with the
        // screen.
        throw;
    } catch (...) {
        // The next scroll near the oldest end tries again.
    }
    // Reached after a swallowed failure as well. Otherwise one failed load would block all later
    // ones.
    m_loadingOlder = false;
}

void ChatRoomScreen::onNearOldestEnd() {
    if (m_loadingOlder || m_noMoreOlder) {
        return;
    }
    detach(loadOlder(), QStringLiteral("older chat messages not loaded"));
}

void ChatRoomScreen::onChatError(const ChatErrorEvent& event) {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    showSnackText(this, chatErrorText(appLocalizationsOf(this), event.code, event.until, read(clockProvider)->now()));
}

// ---- Showing ----------------------------------------------------------------------

void ChatRoomScreen::showMessages() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    if (!m_room || !m_repository) {
        // Also clears the rows of a room that was shown before, for example once the repository
        // has ended.
        m_model->setList(MessageRowList());
        return;
    }
    m_shownUploadWait = uploadWaitNow();
    m_rows.setUploadWait(m_shownUploadWait);
    // The highlighted id is part of what the rows are built from, so showing or ending a highlight
    // is a matter of changing m_highlighted and calling this method.
    showMessageRows(*m_model, m_rows.build(appLocalizationsOf(this), *m_room, m_messages, m_repository->userId(),
                                           read(clockProvider)->now(), m_highlighted));
}

std::optional<UploadWait> ChatRoomScreen::uploadWaitNow() {
    const std::optional<UploadHold> hold = m_repository ? m_repository->uploadHold() : std::nullopt;
    // Short pauses pass unremarked; a long one is told until it ends.
    if (!hold || !hold->shown || hold->until <= read(clockProvider)->now()) {
        // A hold that ends exactly now counts as over: with an end of 10:00:00, a look at 10:00:00
        // gives nothing and one at 09:59:59 still gives the wait.
        return std::nullopt;
    }
    return UploadWait{hold->until, hold->quota, hold->storageFull};
}

// ---- Jumping to an answered message -------------------------------------------------

QCoro::Task<> ChatRoomScreen::jumpToAnsweredMessage(QuotedReply quote) {
    // The quote of a message that is gone offers no jump.
    if (quote.deleted) {
        co_return;
    }
    // Each turn searches the loaded messages and, failing that, loads one more step back. For a
    // message two pages back, the first two turns load and the third finds it. A load that fails
    // inside loadOlder() costs a turn and does not end the jump.
    for (int attempt = 0; attempt < kJumpAttempts; ++attempt) {
        const auto target = std::find_if(m_messages.cbegin(), m_messages.cend(),
                                         [&](const ChatMessage& message) { return message.id == quote.messageId; });
        if (target != m_messages.cend()) {
            // Copied out of the message, because the callback runs after the glide and a reload
            // may have replaced m_messages by then, leaving the iterator invalid.
            const QString clientId = target->clientId;
            if (m_list->glideToRow(clientId, kJumpGlide, [this, clientId] { highlight(clientId); })) {
                co_return;
            }
            // The message is loaded but the list did not glide to it. Loading older pages would
            // not change that, so the user is told instead.
            break;
        }
        // A load under way is not waited for: the user asked about what shows now.
        if (m_noMoreOlder || m_loadingOlder) {
            break;
        }
        // loadOlder() ends with a reload, so the next turn searches the updated m_messages.
        co_await lifetime().guard(loadOlder());
    }
    if (LocalizationsScope::find(this)) {
        showSnackText(this, pick(this, QStringLiteral("The message it answers was not found"), QStringLiteral("Анхны мессеж олдсонгүй")));
    }
}

void ChatRoomScreen::highlight(const QString& clientId) {
    // Holds a single id, so a jump made while another message is still highlighted moves the
    // highlight at once.
    m_highlighted = clientId;
    showMessages();
    // A new jump starts the time again.
    m_highlightTimer = read(timerFactoryProvider)->start(kJumpHighlight, [this] {
        m_highlighted.reset();
        showMessages();
    });
}

void ChatRoomScreen::showState() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    // The message area has no member of its own and is reached as the parent of the list.
    QWidget* messageArea = m_list->parentWidget();
    if (!m_room || !m_repository) {
        // Until the room is read (or without a signed-in user), only the bar shows.
        m_title->hide();
        m_callButtons->hide();
        m_groupCallButtons->hide();
        m_groupCallBanner->hide();
        m_groupInfo->hide();
        m_menu->hide();
        messageArea->hide();
        m_dock->hide();
        m_notice->hide();
        return;
    }
    const ChatRoom& room = *m_room;
    const bool group = room.kind == ChatKind::group;
    const bool peerDeleted = room.peer && room.peer->deleted;
    const QDateTime now = read(clockProvider)->now();
    const bool muted = room.isMutedAt(now);

    // The first case that holds wins: typing, then a connection that is not online, then the
    // member count of a group or the presence of the peer. A direct room with an offline peer, or
    // a group the user has no role in, ends up without a status line.
    std::optional<ChatRoomTitle::Status> status;
    if (m_repository->isAnyoneTyping(m_roomId)) {
        status = ChatRoomTitle::Status{typingStatusText(texts, room, m_repository->typingUsers(m_roomId)), PaletteRole::accent};
    } else if (m_repository->connectionState() != ChatConnectionState::online) {
        status = ChatRoomTitle::Status{pick(this, QStringLiteral("Connecting…"), QStringLiteral("Холбогдож байна…")),
                                       PaletteRole::textSecondary};
    } else if (group && room.myRole) {
        // Members who left stay in the list with a mark, so they are not counted: five entries
        // with one of them left give "4 members".
        const auto active = std::count_if(room.members.begin(), room.members.end(), [](const RoomMember& m) { return !m.left; });
        status = ChatRoomTitle::Status{QString::number(active) + pick(this, QStringLiteral(" members"), QStringLiteral(" гишүүн")),
                                       PaletteRole::textSecondary};
    } else if (!group && room.peer && room.peer->online) {
        status = ChatRoomTitle::Status{pick(this, QStringLiteral("Online"), QStringLiteral("Онлайн")), PaletteRole::online};
    }
    m_title->setRoom(texts, room, muted, status);
    m_title->show();
    // A deleted peer cannot be called: no buttons at all.
    const bool callable = !group && room.peer && !peerDeleted;
    m_callButtons->setVisible(callable);
    if (callable) {
        m_callButtons->setRoom(texts, room, m_calls);
    }
    m_groupCallButtons->setVisible(group);
    m_groupCallBanner->setVisible(group);
    if (group) {
        m_groupCallButtons->setRoom(texts, room, m_calls);
        m_groupCallBanner->setRoom(texts, room, m_calls);
    }
    // Uses the same conditions as onTitleTapped(), so the hand shows where a tap leads somewhere.
    m_title->setCursor(group || (room.peer && !peerDeleted) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_back->setToolTip(pick(this, QStringLiteral("Back"), QStringLiteral("Буцах")));
    m_groupInfo->setVisible(group);
    m_groupInfo->setToolTip(pick(this, QStringLiteral("Group info"), QStringLiteral("Группийн мэдээлэл")));
    m_groupInfo->setAccessibleName(m_groupInfo->toolTip());
    const RoomMenuActions& menu = read(roomMenuActionsProvider);
    if (!group && room.peer && !peerDeleted) {
        // Passes on just whether each action exists. onMenuSelected() reads the actions again when
        // an entry is chosen.
        m_menu->setEntries(texts, bool(menu.mute), bool(menu.setBlocked), room.blocked == BlockedBy::me, bool(menu.report));
    } else {
        m_menu->hide();
    }

    messageArea->show();
    // A direct room always passes this test; a deleted or blocked peer is dealt with separately.
    // In a group, having no role means the user is no longer a member.
    const bool canWriteHere = !group || room.myRole.has_value();
    // An empty list alone is not enough. A room with lastSeq at 12 and no messages loaded does
    // have a history, so the placeholder stays hidden there.
    m_empty->setVisible(m_messages.isEmpty() && room.lastSeq == 0 && !peerDeleted && canWriteHere && !room.blocked);
    if (m_empty->isVisible()) {
        m_empty->setRoom(texts, room);
    }

    // The composer, or the one notice that says why the user cannot write.
    std::optional<std::pair<QString, QString>> notice;
    bool unblock = false;
    // The order decides which reason is told when several hold: a deleted peer comes before a
    // block, so no unblock button is offered for an account that is gone.
    if (peerDeleted) {
        notice = {QStringLiteral("cantWrite"), pick(this, QStringLiteral("You can't write to a deleted account"),
                                                     QStringLiteral("Устгагдсан хэрэглэгч рүү бичих боломжгүй"))};
    } else if (canWriteHere && room.blocked == BlockedBy::me) {
        notice = {QStringLiteral("blockedByMe"), pick(this, QStringLiteral("You blocked this person"), QStringLiteral("Та энэ хүнийг блоклосон"))};
        unblock = bool(menu.setBlocked);
    } else if (canWriteHere && room.blocked == BlockedBy::them) {
        notice = {QStringLiteral("blockedByThem"), pick(this, QStringLiteral("You can't message this person"),
                                                         QStringLiteral("Энэ хүнд мессеж илгээх боломжгүй"))};
    } else if (!canWriteHere) {
        notice = {QStringLiteral("leftGroup"), pick(this, QStringLiteral("You are no longer in this group"),
                                                     QStringLiteral("Та энэ группт байхгүй болсон"))};
    }
    if (notice) {
        m_unblock->setText(pick(this, QStringLiteral("Unblock"), QStringLiteral("Блокоос гаргах")));
        m_notice->setNotice(notice->first, notice->second, unblock ? m_unblock : nullptr);
        m_unblock->setVisible(unblock);
        m_notice->show();
        // The composer is hidden and not cleared, so a draft typed before the notice is there
        // again when the notice goes.
        m_dock->hide();
        return;
    }
    m_notice->hide();
    // Read before show() changes it. The composer takes the focus only when the dock appears,
    // since doing so at each rebuild would pull it away from other widgets. isHidden() reports the
    // dock's own flag, even while the page itself is not on screen yet.
    const bool dockWasHidden = m_dock->isHidden();
    m_dock->show();
    showDock();
    if (dockWasHidden) {
        m_composer->setFocus();
    }
}

void ChatRoomScreen::showDock() {
    if (!m_room || !m_repository || !LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    // A missing query closes the picker, while a present one is handed over even if its text is
    // empty.
    if (m_mentionQuery) {
        m_mentionPicker->setQuery(texts, *m_room, m_repository->userId(), *m_mentionQuery);
    } else {
        m_mentionPicker->hide();
    }
    m_replyBar->setVisible(m_replyTo.has_value());
    if (m_replyTo) {
        m_replyBar->setMessage(texts, *m_room, *m_replyTo, m_repository->userId());
    }
    m_composer->setHint(pick(this, QStringLiteral("Message"), QStringLiteral("Мессеж")));
    m_send->setToolTip(pick(this, QStringLiteral("Send"), QStringLiteral("Илгээх")));
    m_send->setAccessibleName(m_send->toolTip());
    // Ends here so that a dock redrawn in the middle of a recording keeps the recording row and
    // the right button.
    showComposerRow();
}

void ChatRoomScreen::showMediaParts() {
    // The field's own buttons take about this much beside the hint.
    constexpr int kFieldButtonsRoom = 119;
    // With a composer 300 px wide, 181 px are left for the hint: a hint of 181 px still fits
    // beside the buttons and one of 182 px does not.
    m_media->showDockParts(m_composer->text().isEmpty(), m_composer->hintWidth() <= m_composer->width() - kFieldButtonsRoom);
}

void ChatRoomScreen::insertEmoji(const QString& emoji) {
    const QString text = m_composer->text();
    const int start = m_composer->selectionStart();
    const int end = m_composer->selectionEnd();
    // Without a selection the emoji goes at the end.
    const int from = start < 0 || end < 0 ? int(text.size()) : std::clamp(start, 0, int(text.size()));
    // The start is the lower bound, so the end cannot fall before it and the text is never
    // repeated.
    const int to = start < 0 || end < 0 ? int(text.size()) : std::clamp(end, from, int(text.size()));
    // With "hello", a selection from 1 to 3 and an emoji of two UTF-16 units, the result is "h",
    // the emoji and "lo", with the cursor at 1 + 2 = 3.
    m_composer->setValue(text.left(from) + emoji + text.mid(to), from + int(emoji.size()));
    // Called directly so that an emoji counts as typing too and the mention query is worked out
    // for the new cursor position.
    onComposerEdited();
}

ChatMessageOps ChatRoomScreen::messageOps() {
    // The viewer keeps its reload after the room is gone: the operations hold the
    // repository weakly, never the screen, and fail once it ended.
    const std::weak_ptr<ChatRepository> weak = m_repository;
    // Runs at each operation, not once: the weak pointer is turned into a strong one for the call,
    // and an ended repository is noticed at that time.
    const auto repository = [weak] {
        const std::shared_ptr<ChatRepository> strong = weak.lock();
        if (!strong || strong->isDisposed()) {
            throw StateError(QStringLiteral("no chat"));
        }
        return strong;
    };
    ChatMessageOps ops;
    // These lambdas are plain functions and not coroutines, so with the repository gone the
    // StateError is thrown by the call itself, before there is a task to await.
    ops.fetchMessageReads = [repository](qint64 roomId, QString messageId, CancelToken token) {
        return repository()->fetchMessageReads(roomId, std::move(messageId), std::move(token));
    };
    ops.deleteMessage = [repository](qint64 roomId, QString messageId, CancelToken token) {
        return repository()->deleteMessage(roomId, std::move(messageId), std::move(token));
    };
    ops.retryMessage = [repository](QString clientId) { return repository()->retryMessage(std::move(clientId)); };
    ops.discardMessage = [repository](QString clientId) { return repository()->discardMessage(std::move(clientId)); };
    ops.ensureFreshMediaLinks = [repository](ChatMessage message) { return repository()->ensureFreshMediaLinks(std::move(message)); };
    ops.refreshMediaLinksThrottled = [repository](ChatMessage message) {
        return repository()->refreshMediaLinksThrottled(std::move(message));
    };
    return ops;
}

void ChatRoomScreen::showComposerRow() {
    if (!m_voice) {
        showMediaParts();
        return;
    }
    const VoiceRecordState state = m_voice->recorder().state();
    const bool recording = state == VoiceRecordState::holding || state == VoiceRecordState::locked ||
                           state == VoiceRecordState::stopped;
    // Unlike recording, this leaves out holding: while the press lasts the record button must
    // stay, but a locked or stopped recording is finished with the send button.
    const bool recorderBusy = state == VoiceRecordState::locked || state == VoiceRecordState::stopped;
    // Nothing else may go with a voice message, and no recording while a call is active.
    const bool voiceAllowed = !m_callActive && m_media->attachments().attachments().isEmpty() &&
                              m_media->attachments().preparingCount() == 0;
    // When idle, an empty or blank text offers recording and "hi" offers sending, as does a picked
    // file or an active call. While the button is held recording stays offered whatever else
    // changes; locked and stopped switch to sending.
    const bool offersRecording =
        !recorderBusy && (state != VoiceRecordState::idle || (voiceAllowed && m_composer->text().trimmed().isEmpty()));
    m_recordingRow->setVisible(recording);
    m_composer->setVisible(!recording);
    // The recording row takes the whole row: nothing can be attached to a voice message.
    m_media->attachButton()->setVisible(!recording);
    if (recording) {
        m_media->galleryButton()->hide();
        m_media->emojiButton()->hide();
    } else {
        showMediaParts();
    }
    // The record button stays while its press lasts, so that it keeps the pointer.
    m_record->setVisible(offersRecording);
    // The exact opposite of the record button, so one of the two is in the holder at any time.
    m_send->setVisible(!offersRecording);
}

void ChatRoomScreen::onSendPressed() {
    if (m_voice) {
        const VoiceRecordState state = m_voice->recorder().state();
        // These are the states in which showComposerRow() shows the send button beside a
        // recording, so here it sends the voice message and leaves the text in the composer alone.
        if (state == VoiceRecordState::locked || state == VoiceRecordState::stopped) {
            detach(m_voice->recorder().stopAndSend(), QStringLiteral("voice message not sent"));
            return;
        }
    }
    detach(submitComposer(), QStringLiteral("chat message not sent"));
}

// ---- The app bar's actions --------------------------------------------------------

void ChatRoomScreen::onTitleTapped() {
    if (!m_room) {
        return;
    }
    if (m_room->kind == ChatKind::group) {
        read(navigationProvider).go(QStringLiteral("/home/chats/group?id=") + QString::number(m_roomId));
    } else if (m_room->peer && !m_room->peer->deleted) {
        // The profile shows the peer as the room knows them until the record comes.
        const ChatPeer& peer = *m_room->peer;
        // Filled from the room's own copy of the peer, so the profile page has something to show
        // at once. Fields the room does not know keep their defaults.
        User known;
        known.id = peer.id;
        known.displayName = peer.displayName;
        known.bio = peer.bio;
        known.avatar = peer.avatar;
        known.online = peer.online;
        read(navigationProvider).pushWith(QStringLiteral("/home/chats/user?id=%1&chatRoomId=%2").arg(peer.id).arg(m_roomId), known);
    }
}

void ChatRoomScreen::onMenuSelected(const QString& value) {
    const RoomMenuActions& menu = read(roomMenuActionsProvider);
    if (!m_room) {
        return;
    }
    if (value == QStringLiteral("mute") && menu.mute && m_repository) {
        menu.mute(this, *m_room, m_cancelToken);
    } else if ((value == QStringLiteral("block") || value == QStringLiteral("unblock")) && menu.setBlocked) {
        // Both entries share one action: "block" passes true and "unblock" passes false. A value
        // that matches no branch does nothing.
        menu.setBlocked(this, *m_room, value == QStringLiteral("block"), m_cancelToken);
    } else if (value == QStringLiteral("report") && menu.report) {
        menu.report(this, *m_room, m_cancelToken);
    }
}

// ---- Replies, mentions and the composer -------------------------------------------

void ChatRoomScreen::startReply(const ChatMessage& message) {
    // A copy, so the answer stays intact when a reload replaces m_messages.
    m_replyTo = message;
    showDock();
    m_composer->setFocus();
}

void ChatRoomScreen::clearReply() {
    m_replyTo.reset();
    showDock();
}

void ChatRoomScreen::onTextChanged() {
    const QString text = m_composer->text();
    // Stops a change signal that brought no new text, for which the mentions need no adjusting.
    if (text == m_lastText) {
        return;
    }
    const QString old = std::exchange(m_lastText, text);
    showComposerRow();
    if (!m_mentions.isEmpty()) {
        // Mentions are tied to places in the text, so they have to follow each change. Comparing
        // the old text with the new one shows where it grew or shrank; a skipped change would
        // leave them pointing at the wrong words.
        m_mentions = rebaseMentions(m_mentions, old, text, m_composer->selectionStart(), m_composer->selectionEnd());
    }
}

void ChatRoomScreen::onComposerEdited() {
    if (m_repository) {
        m_repository->sendTyping(m_roomId);
    }
    updateMentionQuery();
}

void ChatRoomScreen::updateMentionQuery() {
    // Suggestions are for groups the user still belongs to. In a direct room typing never opens
    // the picker.
    if (!m_room || m_room->kind != ChatKind::group || !m_room->myRole) {
        return;
    }
    const std::optional<QString> query = mentionQueryAt(m_composer->text(), m_composer->cursorPosition());
    // Most edits leave the query as it was, and the dock is then not redrawn.
    if (query != m_mentionQuery) {
        m_mentionQuery = query;
        showDock();
    }
}

void ChatRoomScreen::insertMention(const RoomMember& member) {
    if (!m_room || !LocalizationsScope::find(this)) {
        return;
    }
    const QString name = memberDisplayName(appLocalizationsOf(this), *m_room, member.id);
    // The namespace is spelled out because the plain name would find this method and not the free
    // function.
    const std::optional<MentionInsertion> insertion =
        ravolin::insertMention(m_composer->text(), m_composer->cursorPosition(), member.id, name);
    if (!insertion) {
        return;
    }
    // The text goes in before the new mention is stored. The change lets onTextChanged() move the
    // earlier mentions, while the new one is already placed for the new text and must not be moved
    // again.
    m_composer->setValue(insertion->text, insertion->cursor);
    m_mentions.append(insertion->mention);
    m_mentionQuery.reset();
    showDock();
    m_composer->setFocus();
}

// Answers without changing anything; the closing itself happens in onComposerKey().
bool ChatRoomScreen::composerWantsEscape() const {
    return (m_mentionQuery && m_mentionPicker->isOffering()) || m_replyTo.has_value();
}

bool ChatRoomScreen::onComposerKey(QKeyEvent* event) {
    const bool picking = m_mentionQuery && m_mentionPicker->isOffering() && m_mentionPicker->isVisible();
    // The keypad flag is not among these modifiers, so Enter on the number pad counts as plain.
    const bool plain = !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Escape:
        // One press closes one thing: with suggestions and a reply both open, the first Escape
        // closes the suggestions and the second drops the reply.
        if (picking) {
            m_mentionQuery.reset();
        } else {
            m_replyTo.reset();
        }
        showDock();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Without suggestions, or with a modifier held, the arrows are left to the field, which
        // moves its cursor as usual.
        if (picking && plain) {
            m_mentionPicker->moveHighlight(event->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        // While suggestions show, these pick one; otherwise Enter breaks the line.
        return picking && plain && m_mentionPicker->pickHighlighted();
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Handed on to the list, so the history can be paged through while the composer keeps the
        // focus.
        QCoreApplication::sendEvent(m_list, event);
        return true;
    default:
        return false;
    }
}

QCoro::Task<> ChatRoomScreen::submitComposer() {
    if (!m_repository || m_repository->isDisposed()) {
        co_return;
    }
    ComposerAttachments& attachments = m_media->attachments();
    // Send does nothing while a picked file is being prepared.
    if (attachments.preparingCount() > 0) {
        co_return;
    }
    const QString text = m_composer->text();
    // Blank text is refused only without files. The text itself is sent as typed, since trimming
    // serves just this test.
    if (text.trimmed().isEmpty() && attachments.attachments().isEmpty()) {
        co_return;
    }
    // Worked out while the mentions still match the text. Clearing the composer below changes
    // both, so everything needed for the send or for a later restore is copied first.
    const QList<qint64> mentionIds = intactMentionIds(m_mentions, text);
    const QList<MentionRef> mentions = m_mentions;
    const std::optional<ChatMessage> replyTo = m_replyTo;
    // The composer is cleared before the call and restored only when it fails.
    const QList<PreparedAttachment> files = attachments.takeAll();
    m_composer->setValue(QString(), 0);
    m_replyTo.reset();
    m_mentions.clear();
    m_mentionQuery.reset();
    // One redraw after all the resets, so the reply bar and the picker disappear together.
    showDock();
    m_list->scrollToNewestEnd();
    std::exception_ptr failure;
    try {
        co_await lifetime().guard(m_repository->sendMessage(m_roomId, text, files, replyTo, mentionIds));
    } catch (const LifetimeEnded&) {
        // The screen has ended, so nothing is restored and no member is touched.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    restoreComposer(text, mentions, replyTo);
    // Separate from the text: the files are handed back even when restoreComposer() leaves a newly
    // typed text alone.
    attachments.restore(files);
    try {
        // Thrown again to sort the failure by its type. A text that is too long is the user's to
        // shorten, so it gets a fixed line and is not logged.
        std::rethrow_exception(failure);
    } catch (const MessageTooLong&) {
        showSnackText(this, pick(this, QStringLiteral("Message is too long"), QStringLiteral("Мессеж хэт урт байна")));
    } catch (...) {
        logFailure(QStringLiteral("chat message not stored"), failure);
        // Some failures have no text for the user. Those are just logged, and the restored
        // composer shows that nothing was sent.
        if (const std::optional<QString> message = errorMessage(appLocalizationsOf(this), failure)) {
            showSnackText(this, *message);
        }
    }
}

void ChatRoomScreen::restoreComposer(const QString& text, const QList<MentionRef>& mentions,
                                     const std::optional<ChatMessage>& replyTo) {
    // What the user typed or picked meanwhile is never overwritten.
    if (!m_composer->text().isEmpty()) {
        return;
    }
    m_composer->setValue(text, -1);
    // Assigned after setValue(), because that text change adjusts whatever m_mentions holds, and
    // the saved places already fit the restored text.
    m_mentions = mentions;
    // A reply started while the send was under way is newer and wins over the saved one.
    if (replyTo && !m_replyTo) {
        m_replyTo = replyTo;
    }
    showDock();
}

} // namespace ravolin
