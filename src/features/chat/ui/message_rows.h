#pragma once

#include "features/chat/data/chat_room.h"
#include "features/chat/records/chat_message.h"
#include "features/chat/ui/call_event_card.h"
#include "features/chat/ui/message_action_rules.h"

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace ravolin {

class AppLocalizations;

// The answered message as a bubble quotes it.
struct QuotedReply {
    QString messageId;
    // Empty when the answered message names no sender.
    QString senderName;
    // Its text, or the summary of its attachments.
    QString text;
    bool deleted = false;

    bool operator==(const QuotedReply&) const = default;
};

// One item of a room's message list: a bubble, a system line or a call's card, with the
// day separator above it when it starts a day. Everything the list paints is worked out here, so that a
// row equal to the one shown needs no new layout.
struct MessageRow {
    enum class Kind { bubble, systemLine, callCard };

    // The message's client id; unique in the list.
    QString rowKey;
    Kind kind = Kind::bubble;
    ChatMessage message;
    std::optional<QString> daySeparator;
    QString systemText;
    std::optional<CallCardRow> callCard;

    bool mine = false;
    // Mine, sent, and the peer's read pointer has reached it.
    bool read = false;
    // A group room and not mine: the bubble leaves room for the sender's avatar.
    bool showAvatarColumn = false;
    // The first message of a run by one sender in a group.
    std::optional<QString> senderName;
    std::optional<MediaLink> senderAvatar;
    std::optional<QuotedReply> quote;
    QStringList mentionNames;
    bool highlighted = false;
    // Pending with attachments not uploaded yet.
    bool uploading = false;
    // While it uploads and every upload waits out a long pause: until when and why.
    std::optional<QString> uploadWait;
    // The row can be swiped to answer it.
    bool canReply = false;
    // "HH:mm" of the time the message shows at.
    QString timeText;

    const QString& key() const { return rowKey; }
    bool operator==(const MessageRow&) const = default;
};

// A long pause of every upload, which the bubbles of the messages still uploading tell.
struct UploadWait {
    QDateTime until;
    bool quota = false;
    bool storageFull = false;

    bool operator==(const UploadWait&) const = default;
};

// The list holds rows by pointer: a row built again for an unchanged message is the very
// same row, which the list sees without comparing.
using MessageRowPtr = std::shared_ptr<const MessageRow>;

struct MessageRowTraits {
    static const QString& key(const MessageRowPtr& row) { return row->rowKey; }
    static bool same(const MessageRowPtr& a, const MessageRowPtr& b) { return a == b || *a == *b; }
};

// Makes the rows of a room's loaded messages (oldest first), in the same order. A message
// whose row would come out as it did in an earlier build gets that row again. When the
// messages are the previous build's, unchanged, with others before or after them (a page
// of older ones, a message more), only the new rows and the rows at the seams are made, so
// that a page arriving costs what it brings rather than what the window holds.
class MessageRowBuilder {
public:
    MessageRowBuilder();
    ~MessageRowBuilder();

    // Whether the room offers to call from its call cards; every card is made anew when
    // that changes.
    void setCallsOffered(bool offered) { m_callsOffered = offered; }
    // The pause the messages still uploading show; none when the uploads run or wait
    // only briefly.
    void setUploadWait(std::optional<UploadWait> wait) { m_uploadWait = std::move(wait); }

    std::vector<MessageRowPtr> build(const AppLocalizations& texts, const ChatRoom& room, const QList<ChatMessage>& messages,
                                     qint64 myId, const QDateTime& now,
                                     const std::optional<QString>& highlightedClientId = std::nullopt);

private:
    struct Cache;
    class RowMaker;

    std::vector<MessageRowPtr> buildAll(RowMaker& maker, const QList<ChatMessage>& messages);
    // None when the messages are not the previous ones with others around them.
    std::optional<std::vector<MessageRowPtr>> buildAroundPrevious(RowMaker& maker, const ChatRoom& room,
                                                                  const QList<ChatMessage>& messages,
                                                                  const std::optional<QString>& highlightedClientId);

    std::unique_ptr<Cache> m_cache;
    bool m_callsOffered = false;
    std::optional<UploadWait> m_uploadWait;
};

// The rows of one build, by value.
std::vector<MessageRow> buildMessageRows(const AppLocalizations& texts, const ChatRoom& room,
                                         const QList<ChatMessage>& messages, qint64 myId, const QDateTime& now,
                                         const std::optional<QString>& highlightedClientId = std::nullopt,
                                         bool callsOffered = false, const std::optional<UploadWait>& uploadWait = std::nullopt);

} // namespace ravolin
