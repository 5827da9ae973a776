#pragma once

#include "core/state/provider_container.h"
#include "core/ui/media_icons.h"
#include "features/chat/ui/attachment_downloads.h"
#include "features/chat/ui/composer_attachments.h"
#include "features/chat/ui/message_actions.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <functional>

namespace ravolin {

class ComposerAttachmentStrip;
class EmojiPicker;
class RvIconButton;

// A small icon button of the composer's field: an icon in the secondary text colour.
class ComposerIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    ComposerIconButton(MediaIcon icon, QWidget* parent = nullptr);
    void setIcon(MediaIcon icon);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MediaIcon m_icon;
};

// What the room screen gives its attachments, downloads and message actions.
struct ChatRoomMediaSetup {
    ChatMessageOps ops;
    // Cancelled when the room closes.
    CancelToken roomToken;
    qint64 myId = 0;
    MessageActionsHost host;
    // How far the uploads of a pending message are, by client id; none when not known.
    std::function<std::optional<double>(const QString& clientId)> uploadProgress;
};

// The room's media: the composer's attachments with the Attach button, the gallery
// shortcut, the strip and the emoji panel; the bubbles' downloads and opening; and what a
// tap, a long press, a right click or the context-menu key does to a message. Owned by
// the room screen; its work ends with it.
class ChatRoomMedia final : public QObject {
    Q_OBJECT
public:
    ChatRoomMedia(QWidget* screen, ProviderContainer& container, ChatRoomMediaSetup setup);

    ComposerAttachments& attachments() const { return *m_attachments; }
    AttachmentDownloads& downloads() const { return *m_downloads; }
    MessageActions& actions() const { return *m_actions; }
    std::optional<double> uploadProgress(const QString& clientId) const;

    // The dock's parts: the Attach button ("attach"), the field's gallery shortcut
    // ("composerGallery") and emoji toggle ("emoji"), the strip and the emoji panel.
    RvIconButton* attachButton() const { return m_attach; }
    ComposerIconButton* galleryButton() const { return m_gallery; }
    ComposerIconButton* emojiButton() const { return m_emojiToggle; }
    ComposerAttachmentStrip* strip() const { return m_strip; }
    EmojiPicker* emojiPanel() const { return m_emoji; }

    bool isEmojiOpen() const { return m_emojiOpen; }
    void toggleEmojiPanel();
    // Shows the dock's parts as the attachments, the text and the language say; hintFits:
    // the field has room for the gallery shortcut.
    void showDockParts(bool textEmpty, bool hintFits);

    // A tap on a bubble (not on one of its attachments): a failed message, or one whose
    // uploads still run, offers "Try again" and "Delete".
    void tapMessage(const ChatMessage& message);
    // A long press, a right click or the context-menu key on a bubble.
    void pressMessage(const ChatRoom& room, const ChatMessage& message);
    void openMedia(const ChatMessage& message, int index);
    void openFile(const ChatMessage& message);
    // A picture of the message did not load: its links are renewed (at most every 300 s).
    void mediaLoadFailed(const ChatMessage& message);

signals:
    // The attachments, the preparing count or the emoji panel changed.
    void dockChanged();
    void emojiChosen(const QString& emoji);
    // The emoji panel closed by its toggle: the field takes the focus.
    void emojiClosedByToggle();

private:
    QPointer<QWidget> m_screen;
    ChatRoomMediaSetup m_setup;
    ComposerAttachments* m_attachments;
    AttachmentDownloads* m_downloads;
    MessageActions* m_actions;
    RvIconButton* m_attach;
    ComposerIconButton* m_gallery;
    ComposerIconButton* m_emojiToggle;
    ComposerAttachmentStrip* m_strip;
    EmojiPicker* m_emoji;
    bool m_emojiOpen = false;
};

} // namespace ravolin
