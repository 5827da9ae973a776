#pragma once

#include "core/async/cancel_token.h"
#include "core/state/provider.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/tap_target.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/records/chat_message.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;

namespace ravolin {

class AppLocalizations;
class CachedImageLoader;
class ProfileAvatar;
class RvIconButton;
class ThemedText;

// What the room menu of a direct room offers. Each entry shows only when the feature
// behind it has put its action in (muting with its sheet, blocking and reporting with the
// people screens); without any entry the menu button does not show.
struct RoomMenuActions {
    std::function<void(QWidget* screen, const ChatRoom& room, const CancelToken& token)> mute;
    // Blocks (true) or unblocks (false) the room's peer.
    std::function<void(QWidget* screen, const ChatRoom& room, bool block, const CancelToken& token)> setBlocked;
    std::function<void(QWidget* screen, const ChatRoom& room, const CancelToken& token)> report;

    bool isEmpty() const { return !mute && !setBlocked && !report; }
};

inline const Provider<RoomMenuActions> roomMenuActionsProvider{[](Ref&) { return RoomMenuActions{}; },
                                                               "roomMenuActionsProvider"};

// A small icon without a box, for actions inside bars.
class FlatIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    FlatIconButton(AppIcon icon, int iconSize, const QString& tooltip, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppIcon m_icon;
    int m_iconSize;
};

// The room's avatar, title and status line in the app bar (key "chatTitle").
class ChatRoomTitle final : public TapTarget {
    Q_OBJECT
public:
    ChatRoomTitle(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent = nullptr);

    // The status line in a palette role, or none.
    struct Status {
        QString text;
        PaletteRole role = PaletteRole::textSecondary;
    };
    void setRoom(const AppLocalizations& texts, const ChatRoom& room, bool muted, const std::optional<Status>& status);

    ThemedText* titleLabel() const { return m_title; }
    ThemedText* statusLabel() const { return m_status; }

private:
    ProfileAvatar* m_avatar;
    ThemedText* m_title;
    AppIconView* m_muted;
    ThemedText* m_status;
};

// The "more" button of a direct room and its menu of the entries that are offered.
class RoomMenuButton final : public QWidget {
    Q_OBJECT
public:
    // value: "mute", "block", "unblock" or "report".
    explicit RoomMenuButton(std::function<void(const QString& value)> onSelected, QWidget* parent = nullptr);

    // The entries to offer; blockedByMe turns "block" into "unblock".
    void setEntries(const AppLocalizations& texts, bool mute, bool blocking, bool blockedByMe, bool report);
    bool hasEntries() const;
    QMenu* menu() const { return m_menu; }

private:
    RvIconButton* m_button;
    QMenu* m_menu;
    std::function<void(const QString&)> m_onSelected;
};

// The message being answered, above the composer (key "replyBar").
class ReplyBar final : public QWidget {
    Q_OBJECT
public:
    explicit ReplyBar(std::function<void()> onCancel, QWidget* parent = nullptr);

    void setMessage(const AppLocalizations& texts, const ChatRoom& room, const ChatMessage& message, qint64 myId);
    ThemedText* titleLabel() const { return m_title; }
    ThemedText* previewLabel() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedText* m_title;
    ThemedText* m_preview;
    FlatIconButton* m_cancel;
};

// A full-width notice in place of the composer when the user cannot write.
class ChatNoticeBar final : public QWidget {
    Q_OBJECT
public:
    explicit ChatNoticeBar(QWidget* parent = nullptr);

    // The notice's text (its key names the case) and an optional button at its end.
    void setNotice(const QString& key, const QString& text, QAbstractButton* action = nullptr);
    ThemedText* textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedText* m_text;
    QWidget* m_action = nullptr;
};

// The room's first words, over an empty conversation (key "emptyConversation").
class EmptyConversationView final : public QWidget {
    Q_OBJECT
public:
    EmptyConversationView(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent = nullptr);

    void setRoom(const AppLocalizations& texts, const ChatRoom& room);
    ThemedText* titleLabel() const { return m_title; }

private:
    ProfileAvatar* m_avatar;
    ThemedText* m_title;
    ThemedText* m_hint;
};

// The secondary text of chat screens: small body text, weight 500, 12 px.
TextStyle secondaryTextStyle();

} // namespace ravolin
