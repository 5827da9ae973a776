#pragma once

#include "core/async/cancel_token.h"
#include "core/state/consumer_widget.h"
#include "features/calls/chat_call_action.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/records/chat_message.h"
#include "features/chat/ui/mention_editing.h"
#include "features/chat/ui/message_actions.h"
#include "features/chat/ui/message_list_view.h"

#include <QList>
#include <memory>
#include <optional>

class QHBoxLayout;
class QPushButton;

namespace ravolin {

class Timer;

class ChatNoticeBar;
class ChatRoomMedia;
class ChatRoomVoice;
class ChatRepository;
class ChatRoomTitle;
class ComposerField;
class DirectCallButtons;
class GroupCallBanner;
class GroupCallButtons;
class EmptyConversationView;
class FlatIconButton;
class MentionPicker;
class ReplyBar;
class RoomMenuButton;
class RvIconButton;
class VoiceRecorderButton;
class VoiceRecorderPanel;
struct ChatErrorEvent;
struct PreparedAttachment;
struct RoomMember;

// The screen of one chat room ("/home/chats/room?id="): its messages, newest at the
// bottom, with older pages coming in from the store and then from the server as the user
// scrolls up; the composer with replies and mentions, or the notice of why the user
// cannot write. While it shows, the room counts as open, so that what arrives is read.
class ChatRoomScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    // The window's first size and how much it grows per older page.
    static constexpr int kPageSize = 50;

    // idText: the route's "id" parameter; a missing or unreadable one opens room 0.
    ChatRoomScreen(const std::optional<QString>& idText, QWidget* parent);
    ~ChatRoomScreen() override;

    qint64 roomId() const { return m_roomId; }
    const std::optional<ChatRoom>& room() const { return m_room; }
    const QList<ChatMessage>& messages() const { return m_messages; }
    int window() const { return m_window; }
    bool isLoadingOlder() const { return m_loadingOlder; }
    bool hasNoMoreOlder() const { return m_noMoreOlder; }
    const std::optional<ChatMessage>& replyTo() const { return m_replyTo; }
    const QList<MentionRef>& mentions() const { return m_mentions; }
    const std::optional<QString>& mentionQuery() const { return m_mentionQuery; }
    const CancelToken& cancelToken() const { return m_cancelToken; }
    // A call is in any phase but idle and ended: the composer offers no recording then.
    bool isCallActive() const { return m_callActive; }
    // The call buttons of a direct room's header.
    DirectCallButtons* callButtons() const { return m_callButtons; }
    // The call buttons of a group room's header, and the strip of its live call.
    GroupCallButtons* groupCallButtons() const { return m_groupCallButtons; }
    GroupCallBanner* groupCallBanner() const { return m_groupCallBanner; }

    MessageListView* messageList() const { return m_list; }
    ComposerField* composer() const { return m_composer; }
    MessageListModel* messageModel() const { return m_model; }
    // The composer's attachments and emoji panel, the bubbles' downloads and the message actions.
    ChatRoomMedia* media() const { return m_media; }

    // Reads the room and the window of newest messages again.
    QCoro::Task<> reload();
    // Grows the window by a page: from the store while it has more, else from the server.
    QCoro::Task<> loadOlder();
    // Sends what the composer holds.
    QCoro::Task<> submitComposer();
    void startReply(const ChatMessage& message);
    void clearReply();
    void insertMention(const RoomMember& member);
    // Sends a finished recording as a message of its own, answering the message being
    // answered; a recording that is not stored is deleted.
    QCoro::Task<> sendVoiceMessage(PreparedAttachment voice);
    // Pauses what plays and interrupts what records: when a call becomes active, when the
    // app is paused or hidden, when the screen goes out of sight, before the media viewer
    // opens.
    void stopMedia();
    // The room's voice recorder and player; none without a signed-in user.
    ChatRoomVoice* voice() const { return m_voice.get(); }
    // Brings the message that quote answers into the middle of the list, loading older
    // pages while it is not among the loaded ones, and highlights it for a moment; says
    // so when it cannot be found.
    QCoro::Task<> jumpToAnsweredMessage(QuotedReply quote);
    // The client id of the message highlighted now.
    const std::optional<QString>& highlighted() const { return m_highlighted; }

signals:
    void mediaStopRequested();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildAppBar(QWidget* bar);
    void buildDock(QWidget* dock);
    void onChatError(const ChatErrorEvent& event);
    void onNearOldestEnd();
    void onTitleTapped();
    void onMenuSelected(const QString& value);
    // Every change of the composer's text, and the user's own edits.
    void onTextChanged();
    void onComposerEdited();
    void updateMentionQuery();
    bool onComposerKey(QKeyEvent* event);
    bool composerWantsEscape() const;
    // Puts a failed send's content back, unless the user has typed again meanwhile.
    void restoreComposer(const QString& text, const QList<MentionRef>& mentions, const std::optional<ChatMessage>& replyTo);
    void showMessages();
    void showState();
    // The long pause of the uploads that the messages still uploading tell of now.
    std::optional<UploadWait> uploadWaitNow();
    void highlight(const QString& clientId);
    // What the header's call buttons and the call cards offer, from the call controllers.
    void followCalls();
    // Whether the room offers calls from its call cards, for the rows to come; true when
    // that changed.
    bool followCallOffer();
    void showCallOffers();
    void showDock();
    // The composer's media parts: the strip, the gallery shortcut, the emoji toggle and panel.
    void showMediaParts();
    // Puts emoji at the field's selection (at its end when there is none).
    void insertEmoji(const QString& emoji);
    ChatMessageOps messageOps();
    void makeVoice();
    // The composer row: the field or the recording row, the media buttons, and Send or the
    // record button.
    void showComposerRow();
    void onSendPressed();

    qint64 m_roomId = 0;
    std::shared_ptr<ChatRepository> m_repository;
    std::optional<ChatRoom> m_room;
    QList<ChatMessage> m_messages;
    MessageRowBuilder m_rows;
    int m_window = kPageSize;
    bool m_loadingOlder = false;
    bool m_noMoreOlder = false;
    CancelToken m_cancelToken;
    std::optional<ChatMessage> m_replyTo;
    QList<MentionRef> m_mentions;
    QString m_lastText;
    std::optional<QString> m_mentionQuery;
    // The room revision the last reload started at; a change notification reloads only
    // when it moved.
    std::optional<qint64> m_loadedRevision;
    bool m_languageChanged = false;
    bool m_callActive = false;
    CallStartContext m_calls;
    // The room offers to call from its call cards.
    bool m_callsOffered = false;
    QMetaObject::Connection m_liveGroupCalls;

    std::unique_ptr<ChatRoomVoice> m_voice;

    std::optional<QString> m_highlighted;
    // Ends the highlight; going with the screen, it ends with it.
    std::unique_ptr<Timer> m_highlightTimer;
    std::optional<UploadWait> m_shownUploadWait;

    QWidget* m_appBar;
    FlatIconButton* m_back;
    ChatRoomTitle* m_title;
    DirectCallButtons* m_callButtons;
    GroupCallButtons* m_groupCallButtons;
    GroupCallBanner* m_groupCallBanner;
    RvIconButton* m_groupInfo;
    RoomMenuButton* m_menu;
    MessageListModel* m_model;
    MessageListView* m_list;
    EmptyConversationView* m_empty;
    QWidget* m_dock;
    MentionPicker* m_mentionPicker;
    ReplyBar* m_replyBar;
    QHBoxLayout* m_composerRow;
    ComposerField* m_composer;
    QWidget* m_composerButton;
    RvIconButton* m_send;
    VoiceRecorderPanel* m_recordingRow = nullptr;
    VoiceRecorderButton* m_record = nullptr;
    ChatNoticeBar* m_notice;
    ChatRoomMedia* m_media;
    QPushButton* m_unblock;
};

} // namespace ravolin
