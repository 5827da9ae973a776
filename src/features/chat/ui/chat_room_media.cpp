/*
 * Creates the attachment, download and message-action helpers of a room, plus the dock's buttons,
 * strip and emoji panel, and wires them together. A click or a helper's signal changes state first
 * and then emits dockChanged; the parts themselves are shown, hidden and labelled in
 * showDockParts, which the owner has to call in response. Taps and presses on messages are turned
 * into sheets, viewers and downloads that start as detached tasks, so the callers here do not wait
 * for them. The setup is moved into the object first, and the helpers are built from that stored
 * copy.
 */
#include "features/chat/ui/chat_room_media.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/full_screen_page.h"
#include "core/ui/rv_icon_button.h"
#include "features/chat/ui/emoji_picker.h"
#include "features/chat/ui/message_action_rules.h"
#include "features/media/attachment_views.h"
#include "features/media/chat_files_store.h"
#include "features/media/media_cache_manager.h"
#include "features/media/media_viewer_screen.h"
#include "features/people/report_sheet.h"

#include <QPainter>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The Attach button: box, corners and icon.
constexpr qreal kAttachBox = 38;
constexpr qreal kAttachRadius = 11;
constexpr qreal kAttachIcon = 22;
// The field's icon buttons draw their icon at this size.
constexpr qreal kFieldIcon = 20;

// Pages above the room cover its window; a viewer closes itself.
void pushOverWindow(QWidget* screen, QWidget* page) {
    // The close handler has to be in place before the page is shown. deleteLater() leaves the
    // viewer alive until its own close callback has returned; other kinds of page get no handler
    // here.
    if (auto* viewer = qobject_cast<MediaViewerScreen*>(page)) {
        viewer->setOnClose([viewer] { viewer->deleteLater(); });
    }
    showFullScreenPage(screen, page);
}

} // namespace

ComposerIconButton::ComposerIconButton(MediaIcon icon, QWidget* parent) : QAbstractButton(parent), m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a mouse click does not take the focus away from the text field.
    setFocusPolicy(Qt::TabFocus);
}

void ComposerIconButton::setIcon(MediaIcon icon) {
    m_icon = icon;
    update();
}

void ComposerIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the icon in whatever size the button has: at the hinted 32 x 32 the centre is (16,
    // 16), so the 20 px box starts at (6, 6).
    const QRectF box(QRectF(rect()).center() - QPointF(kFieldIcon / 2, kFieldIcon / 2), QSizeF(kFieldIcon, kFieldIcon));
    paintMediaIcon(painter, m_icon, box, AppPalette::of(this).textSecondary);
}

ChatRoomMedia::ChatRoomMedia(QWidget* screen, ProviderContainer& container, ChatRoomMediaSetup setup)
    : QObject(screen), m_screen(screen), m_setup(std::move(setup)) {
    m_attachments = new ComposerAttachments(screen, container.read(chatMediaPickerProvider), container.read(chatMediaPreparerProvider),
                                            container.read(deviceCapabilitiesProvider), container.read(outboxHoldsProvider));
    m_downloads = new AttachmentDownloads(screen, container.read(chatFilesStoreProvider), m_setup.ops.ensureFreshMediaLinks,
                                          m_setup.roomToken);

    // The parts get their own copies of the ops and the host. The defaults filled in below
    // therefore land in parts.host, while m_setup.host stays as the room screen gave it.
    MessageActions::Parts parts;
    parts.ops = m_setup.ops;
    parts.downloads = m_downloads;
    parts.gallery = container.read(gallerySaverProvider);
    parts.images = container.read(mediaCacheManagerProvider);
    parts.videoBuilder = defaultChatVideoViewBuilder(container.read(appLifecycleProvider));
    parts.clock = container.read(clockProvider);
    parts.roomToken = m_setup.roomToken;
    parts.myId = m_setup.myId;
    parts.host = m_setup.host;
    // A host that brings its own report function keeps it. The default holds a plain pointer to
    // the container, which must outlive the message actions; the token is copied.
    if (!parts.host.report) {
        ProviderContainer* providers = &container;
        parts.host.report = [screen, providers, token = m_setup.roomToken](ChatRoom room, QString messageId, qint64 userId) {
            return reportChatPeer(screen, *providers, std::move(room), std::move(messageId), userId, token);
        };
    }
    if (!parts.host.pushFullScreen) {
        parts.host.pushFullScreen = [screen](QWidget* page) { pushOverWindow(screen, page); };
    }
    m_actions = new MessageActions(screen, std::move(parts));

    // The buttons start without a tooltip or accessible name, as the language may not be known
    // yet; showDockParts fills both in.
    m_attach = new RvIconButton(AppIcon::add, QString(), [this] {
        detach(m_attachments->openAttachmentSheet(), u"chat attachment sheet not shown"_s);
    });
    m_attach->setObjectName(u"attach"_s);
    m_attach->setGeometryOfBox(kAttachBox, kAttachRadius, kAttachIcon);
    m_gallery = new ComposerIconButton(MediaIcon::image);
    m_gallery->setObjectName(u"composerGallery"_s);
    connect(m_gallery, &QAbstractButton::clicked, this, [this] {
        // The shortcut's visibility is refreshed only by showDockParts, so the limit is asked
        // again at the moment of the click.
        if (m_attachments->canAddMoreAttachments()) {
            detach(m_attachments->pickAttachments(u"gallery"_s), u"chat media not picked"_s);
        }
    });
    m_emojiToggle = new ComposerIconButton(MediaIcon::emoji);
    m_emojiToggle->setObjectName(u"emoji"_s);
    connect(m_emojiToggle, &QAbstractButton::clicked, this, [this] { toggleEmojiPanel(); });

    const AppPalette& palette = AppPalette::of(screen);
    m_strip = new ComposerAttachmentStrip(AttachmentColors{palette.accent, palette.fieldFill, palette.textPrimary, palette.textSecondary},
                                          [this](int index) { m_attachments->removeAttachment(index); });
    m_strip->hide();
    // The second callback closes the panel by clearing the flag; the widget itself is hidden in
    // the next showDockParts. Unlike the toggle it does not emit emojiClosedByToggle, so the field
    // is not asked to take the focus.
    m_emoji = new EmojiPicker([this](const QString& emoji) { emit emojiChosen(emoji); },
                              [this] {
                                  m_emojiOpen = false;
                                  emit dockChanged();
                              });
    m_emoji->hide();
    connect(m_attachments, &ComposerAttachments::changed, this, [this] {
        // The strip gets its new content before dockChanged, so whoever lays out the dock in
        // response measures the current strip.
        m_strip->setAttachments(m_attachments->attachments(), m_attachments->preparingCount() > 0);
        emit dockChanged();
    });
    connect(m_downloads, &AttachmentDownloads::downloadingChanged, this, &ChatRoomMedia::dockChanged);
}

std::optional<double> ChatRoomMedia::uploadProgress(const QString& clientId) const {
    return m_setup.uploadProgress ? m_setup.uploadProgress(clientId) : std::nullopt;
}

// The flag flips before dockChanged, so a handler calling showDockParts sees the new state. The
// focus signal comes last, and only on closing.
void ChatRoomMedia::toggleEmojiPanel() {
    m_emojiOpen = !m_emojiOpen;
    emit dockChanged();
    if (!m_emojiOpen) {
        emit emojiClosedByToggle();
    }
}

// Emits none of the signals of this class itself, so it can be called from a dockChanged handler.
void ChatRoomMedia::showDockParts(bool textEmpty, bool hintFits) {
    // A file still being prepared is enough to show the strip: no attachments and one in
    // preparation gives a visible strip.
    m_strip->setVisible(!m_attachments->attachments().isEmpty() || m_attachments->preparingCount() > 0);
    m_gallery->setVisible(m_attachments->canAddMoreAttachments() && textEmpty && hintFits);
    m_emoji->setVisible(m_emojiOpen);
    // m_screen turns null once the screen is destroyed, hence the check before asking for its
    // window.
    if (m_emojiOpen && m_screen) {
        m_emoji->fitToWindow(m_screen->window()->height());
    }
    m_emojiToggle->setIcon(m_emojiOpen ? MediaIcon::keyboard : MediaIcon::emoji);
    // Without a localizations scope for the screen there is no language to choose. Visibility and
    // icons are already set by then, and a later call adds the labels.
    if (!m_screen || !LocalizationsScope::find(m_screen)) {
        return;
    }
    const auto label = [this](QWidget* widget, const QString& english, const QString& mongolian) {
        widget->setToolTip(localizedText(m_screen, english, mongolian));
        widget->setAccessibleName(widget->toolTip());
    };
    label(m_attach, u"Attach"_s, u"Хавсаргах"_s);
    label(m_gallery, u"Photos and videos"_s, u"Зураг, видео"_s);
    if (m_emojiOpen) {
        label(m_emojiToggle, u"Hide emoji"_s, u"Эможи хаах"_s);
    } else {
        label(m_emojiToggle, u"Add emoji"_s, u"Эможи нэмэх"_s);
    }
}

void ChatRoomMedia::tapMessage(const ChatMessage& message) {
    if (unsentMessageReaction(message) == UnsentMessageReaction::failedSheet) {
        detach(m_actions->showFailedMessageSheet(message), u"failed message sheet not shown"_s);
    }
}

void ChatRoomMedia::pressMessage(const ChatRoom& room, const ChatMessage& message) {
    // Narrower than the tap: a pending message gets the failed sheet, but one with another status
    // goes on to the ordinary actions even when a tap would offer the sheet.
    if (unsentMessageReaction(message) == UnsentMessageReaction::failedSheet && message.status == MessageStatus::pending) {
        detach(m_actions->showFailedMessageSheet(message), u"failed message sheet not shown"_s);
        return;
    }
    detach(m_actions->openMessageActions(room, message), u"message actions not shown"_s);
}

void ChatRoomMedia::openMedia(const ChatMessage& message, int index) {
    detach(m_actions->openMediaAt(message, index), u"chat media viewer not opened"_s);
}

void ChatRoomMedia::openFile(const ChatMessage& message) {
    detach(m_downloads->openFileAttachment(message), u"chat file not opened"_s);
}

void ChatRoomMedia::mediaLoadFailed(const ChatMessage& message) {
    if (m_setup.ops.refreshMediaLinksThrottled) {
        // The coroutine takes its data as parameters, which are copied into its frame. Captures
        // would live in the temporary lambda, gone after this statement while the task may still
        // be suspended.
        detach([](ChatMessageOps ops, ChatMessage message) -> QCoro::Task<> {
            co_await ops.refreshMediaLinksThrottled(std::move(message));
        }(m_setup.ops, message),
               u"chat media links not renewed"_s);
    }
}

} // namespace ravolin
