/*
 * Checks how chat records are read from JSON and written back: rooms, messages, media, system
 * events, outbox entries, waveforms and socket frames. Literals are parsed with object() and
 * passed to a record's reader or a list decoder; written records are compared as whole strings,
 * which pins key order as well as values. Missing or mistyped required keys must raise
 * FormatError, while unknown enum names fall back to a default or to none. The message and room
 * list decoders also run on raw bytes, and must then agree with the parsed document in result and
 * in failure.
 */
#include "core/json/json_writer.h"
#include "core/util/error.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/chats_api_decoders.h"
#include "features/chat/data/socket_frame.h"
#include "features/chat/records/chat_message.h"
#include "features/chat/records/waveform.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

// Reports malformed text as a test failure of its own, so that a typo in a literal is not mistaken
// for a record's FormatError. The check does not stop the test, and text whose top level is no
// object comes back as an empty object.
QJsonObject object(const QString& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return document.object();
}

// Stands in for the current time, so that a room falling back to it can be compared exactly.
const Timestamp kNow = *Timestamp::parse(u"2026-01-01T12:00:00Z");

// A room of the API with the required keys; extra is spliced in before the end.
QJsonObject apiRoom(const QString& extra = {}) {
    // The literal leaves its object open and the last character closes it. A non-empty extra
    // therefore has to begin with a comma.
    return object(uR"({"id":7,"lastSeq":10,"unread":3,"peerLastReadSeq":4)"_s + extra + u'}');
}

// Reads each body with decode twice, from its Qt document and from its bytes: both read
// the same records, or both fail.
template <typename Decode>
void expectBytesReadAsDocument(const QList<QString>& bodies, Decode decode) {
    for (const QString& body : bodies) {
        const QByteArray bytes = body.toUtf8();
        // The type comes from decoding a QJsonObject, without running the call. The optional stays
        // empty only when the document route throws FormatError, and that decides which result the
        // bytes must give; another exception type would escape and fail the test.
        std::optional<decltype(decode(QJsonObject()))> fromDocument;
        try {
            // Text that does not parse gives a null document, whose object() is empty. Such a body
            // then fails in decode for want of its list, not in the parser.
            fromDocument = decode(QJsonDocument::fromJson(bytes).object());
        } catch (const FormatError&) {
        }
        if (fromDocument) {
            EXPECT_EQ(decode(QByteArrayView(bytes)), *fromDocument) << body.toStdString();
        } else {
            EXPECT_THROW(decode(QByteArrayView(bytes)), FormatError) << body.toStdString();
        }
    }
}

QString waveformText(int bytes) {
    return QString::fromLatin1(QByteArray(bytes, '\x20').toBase64());
}

} // namespace

TEST(ChatRoomFromApi, MyRoleAbsentIsMemberAndNullIsNoneWhichMakesAGroupLeft) {
    // An absent key and an unknown name both give member; only an explicit null means no role.
    EXPECT_EQ(ChatRoom::fromApiJson(apiRoom(), kNow).myRole, MemberRole::member);
    EXPECT_EQ(ChatRoom::fromApiJson(apiRoom(u",\"myRole\":\"OWNER\""_s), kNow).myRole, MemberRole::owner);
    EXPECT_EQ(ChatRoom::fromApiJson(apiRoom(u",\"myRole\":\"king\""_s), kNow).myRole, MemberRole::member);

    const ChatRoom left = ChatRoom::fromApiJson(apiRoom(u",\"kind\":\"GROUP\",\"myRole\":null"_s), kNow);
    EXPECT_EQ(left.myRole, std::nullopt);
    EXPECT_TRUE(left.isLeftGroup());
    // The base room names no kind, so a null role alone does not make a room a left group: it has
    // to be a group too.
    EXPECT_FALSE(ChatRoom::fromApiJson(apiRoom(u",\"myRole\":null"_s), kNow).isLeftGroup());
}

TEST(ChatRoomFromApi, MyReadPointerIsLastSeqMinusUnread) {
    // With lastSeq 10 and unread 3 the pointer is 10 - 3 = 7, and with unread 0 it is 10. In the
    // last case both numbers fit in 64 bits, but -9e18 - 9e18 is -1.8e19, below the minimum of
    // about -9.2e18.
    EXPECT_EQ(ChatRoom::fromApiJson(apiRoom(), kNow).myLastReadSeq, 7);
    EXPECT_EQ(ChatRoom::fromApiJson(object(uR"({"id":7,"lastSeq":10,"unread":0,"peerLastReadSeq":4})"_s), kNow).myLastReadSeq,
              10);
    // A difference that does not fit in 64 bits is refused, not wrapped.
    EXPECT_THROW(ChatRoom::fromApiJson(object(uR"({"id":7,"lastSeq":-9e18,"unread":9e18,"peerLastReadSeq":4})"_s), kNow),
                 FormatError);
}

TEST(ChatRoomFromApi, UpdatedAtIsTheLastMessagesTimeOrNow) {
    EXPECT_EQ(ChatRoom::fromApiJson(apiRoom(), kNow).updatedAt, kNow);
    const ChatRoom room = ChatRoom::fromApiJson(
        apiRoom(uR"(,"lastMessage":{"seq":10,"senderId":2,"createdAt":"2025-03-04T05:06:07.123456+01:00"})"_s), kNow);
    // 05:06 at +01:00 is 04:06 in UTC, and the microseconds survive the conversion.
    EXPECT_EQ(room.updatedAt.toIsoString(), u"2025-03-04T04:06:07.123456Z"_s);
    ASSERT_TRUE(room.lastMessage);
    // The message gave neither kind nor media, so these are the defaults: text and an empty list.
    EXPECT_EQ(room.lastMessage->kind, MessageKind::text);
    EXPECT_TRUE(room.lastMessage->media.isEmpty());
}

TEST(ChatRoomFromApi, ReadsAGroupWithMembersAndEnumsThatNeverFail) {
    const ChatRoom room = ChatRoom::fromApiJson(
        apiRoom(uR"(,"kind":"GROUP","name":"Team","avatar":{"id":"a1","url":"https://x/a","expiresAt":"2026-01-02T00:00:00Z"},
            "members":[{"id":1,"role":"ADMIN"},{"id":2,"displayName":"Bo","role":null,"left":true},{"id":3,"role":"owner"}],
            "mutedUntil":"forever","lastDeletedAt":"2025-01-01T00:00:00.123456Z","blocked":"THEM")"_s),
        kNow);
    EXPECT_EQ(room.kind, ChatKind::group);
    EXPECT_EQ(room.name, u"Team"_s);
    ASSERT_TRUE(room.avatar);
    EXPECT_EQ(room.avatar->id, u"a1"_s);
    ASSERT_EQ(room.members.size(), 3);
    EXPECT_EQ(room.members[0].role, MemberRole::admin);
    // A null role of a listed member reads as member, unlike a null myRole, which means no role at
    // all.
    EXPECT_EQ(room.members[1].role, MemberRole::member);
    EXPECT_TRUE(room.members[1].left);
    // Role names are matched by case: "owner" is not "OWNER" and falls back to member.
    EXPECT_EQ(room.members[2].role, MemberRole::member);
    EXPECT_EQ(room.memberByUserId(2)->displayName, u"Bo"_s);
    EXPECT_EQ(room.memberByUserId(9), std::nullopt);
    // Kept as text, since the value may be a word and not a time. lastDeletedAt stays text as
    // well, with its digits as sent.
    EXPECT_EQ(room.mutedUntil, u"forever"_s);
    EXPECT_EQ(room.lastDeletedAt, u"2025-01-01T00:00:00.123456Z"_s);
    // "THEM" is an unknown name here, and it reads as none without failing the room.
    EXPECT_EQ(room.blocked, std::nullopt);
}

TEST(ChatRoomFromApi, AMissingOrMistypedKeyFailsTheWholeRoom) {
    // In order: no id, an id as text, null for a number, a number for a name, a peer that is no
    // object, a peer without id, members that are no list, a member that is no object, an avatar
    // without expiry, and a last message whose time does not parse. A fault in a nested record
    // rejects the room; the bad part is not dropped.
    for (const QString& json : {
             uR"({"lastSeq":1,"unread":0,"peerLastReadSeq":0})"_s,
             uR"({"id":"7","lastSeq":1,"unread":0,"peerLastReadSeq":0})"_s,
             uR"({"id":7,"lastSeq":1,"unread":null,"peerLastReadSeq":0})"_s,
             uR"({"id":7,"lastSeq":1,"unread":0,"peerLastReadSeq":0,"name":5})"_s,
             uR"({"id":7,"lastSeq":1,"unread":0,"peerLastReadSeq":0,"peer":"x"})"_s,
             uR"({"id":7,"lastSeq":1,"unread":0,"peerLastReadSeq":0,"peer":{"displayName":"no id"}})"_s,
             uR"({"id":7,"lastSeq":1,"unread":0,"peerLastReadSeq":0,"members":{}})"_s,
             uR"({"id":7,"lastSeq":1,"unread":0,"peerLastReadSeq":0,"members":[1]})"_s,
             uR"({"id":7,"lastSeq":1,"unread":0,"peerLastReadSeq":0,"avatar":{"id":"a","url":"u"}})"_s,
             uR"({"id":7,"lastSeq":1,"unread":0,"peerLastReadSeq":0,"lastMessage":{"seq":1,"senderId":2,"createdAt":"now"}})"_s,
         }) {
        EXPECT_THROW(ChatRoom::fromApiJson(object(json), kNow), FormatError) << json.toStdString();
    }
}

TEST(Waveform, OnlyExactly64BytesOfValidBase64Decode) {
    EXPECT_EQ(decodeWaveform(QJsonValue(waveformText(64))), QByteArray(64, '\x20'));
    // 64 bytes are 21 groups of three and one byte over, so Base64 writes 22 groups of four
    // characters, 88 in all, the last padded with two signs.
    EXPECT_EQ(waveformText(64).size(), 88);
    EXPECT_TRUE(waveformText(64).endsWith(u"=="_s));
    // 65 bytes also encode to 88 characters, with one padding sign, so the text's length alone
    // cannot tell them from 64. The accented letter replaces the first character and keeps the
    // length, leaving only the alphabet to refuse it.
    for (const QJsonValue& bad : {QJsonValue(waveformText(63)), QJsonValue(waveformText(65)), QJsonValue(u"not base64!"_s),
                                  QJsonValue(u"é"_s + waveformText(64).mid(1)), QJsonValue(12), QJsonValue()}) {
        EXPECT_EQ(decodeWaveform(bad), std::nullopt);
    }
    // Four bytes repeated 16 times make the required 64. They include both ends of the byte range
    // and the two values on either side of the sign bit, which must all survive the round trip.
    const QByteArray amplitudes = QByteArray::fromHex(QByteArray("00ff7f80").repeated(16));
    EXPECT_EQ(decodeWaveform(QJsonValue(encodeWaveform(amplitudes))), amplitudes);
}

TEST(PreparedAttachment, VoiceWithoutAFullWaveformLacksIt) {
    PreparedAttachment voice{.kind = ChatMediaKind::audio, .path = u"/o/v.m4a"_s, .mime = u"audio/mp4"_s, .size = 10};
    EXPECT_TRUE(isAudioAttachment(voice));
    EXPECT_TRUE(lacksVoiceWaveform(voice));
    // One byte short counts as no waveform, the same exact length of 64 that decodeWaveform asks
    // for.
    voice.waveform = QByteArray(63, 'a');
    EXPECT_TRUE(lacksVoiceWaveform(voice));
    voice.waveform = QByteArray(64, 'a');
    EXPECT_FALSE(lacksVoiceWaveform(voice));
    PreparedAttachment file{.kind = ChatMediaKind::file, .path = u"/o/f.pdf"_s, .mime = u"application/pdf"_s, .size = 1};
    EXPECT_TRUE(isFileAttachment(file));
    // This attachment has no waveform either, but only audio can lack one.
    EXPECT_FALSE(lacksVoiceWaveform(file));
}

TEST(ChatMedia, KindsOtherThanTheThreeUpperCaseNamesReadAsFile) {
    const QString rest = uR"("id":"m","url":"u","size":1,"mime":"x","expiresAt":"2026-01-01T00:00:00Z")"_s;
    // These are a missing key, an unknown name, a lower-case name, null and a number. Each
    // fragment brings its own trailing comma to fit in front of rest, and the empty one leaves the
    // key out.
    for (const QString& kind : {u""_s, uR"("kind":"DOCUMENT",)"_s, uR"("kind":"image",)"_s, uR"("kind":null,)"_s,
                                uR"("kind":3,)"_s}) {
        EXPECT_EQ(ChatMedia::fromJson(object(u'{' + kind + rest + u'}')).kind, ChatMediaKind::file) << kind.toStdString();
    }
    EXPECT_EQ(ChatMedia::fromJson(object(uR"({"kind":"VIDEO",)"_s + rest + u'}')).kind, ChatMediaKind::video);
}

TEST(ChatMedia, WritesOptionalKeysOnlyWhenPresentInTheirOrder) {
    // Each optional key is present, so the text must come back character for character. The expiry
    // is given with milliseconds because times are written that way; without them the strings
    // would differ.
    const QString full =
        uR"({"id":"m1","kind":"AUDIO","url":"https://x/m1","thumbUrl":"https://x/t","width":3,"height":4,"durationMs":5,"name":"v.m4a","size":6,"mime":"audio/mp4","expiresAt":"2026-01-01T00:00:00.000Z","waveform":")"_s
        + waveformText(64) + u"\"}"_s;
    EXPECT_EQ(jsonText(ChatMedia::fromJson(object(full))), full);
    const QString bare =
        uR"({"id":"m1","kind":"FILE","url":"u","size":6,"mime":"x","expiresAt":"2026-01-01T00:00:00.000Z"})"_s;
    EXPECT_EQ(jsonText(ChatMedia::fromJson(object(bare))), bare);
}

TEST(ReplyPreview, WritesTheIdFirstAndOnlyThePresentKeys) {
    // deleted is written even when false, while the unset sender, text and media leave no key.
    EXPECT_EQ(jsonText(ReplyPreview{.id = u"m1"_s}), uR"({"id":"m1","deleted":false})"_s);
    EXPECT_EQ(jsonText(ReplyPreview{.id = u"m1"_s, .senderId = 5, .text = u"hi"_s}),
              uR"({"id":"m1","senderId":5,"text":"hi","deleted":false})"_s);
    EXPECT_EQ(jsonText(ReplyPreview{.id = u"m1"_s, .media = {{ChatMediaKind::image, std::nullopt}}, .deleted = true}),
              uR"({"id":"m1","media":[{"kind":"IMAGE"}],"deleted":true})"_s);
    // The quote in the id shows that the prefix is escaped just as the writer escapes it. The
    // match also relies on the id being the first key.
    EXPECT_TRUE(jsonText(ReplyPreview{.id = u"a\"b"_s, .text = u"x"_s}).startsWith(replyJsonPrefix(u"a\"b"_s)));
}

TEST(CallEventSummary, AnEmptyObjectReadsWithDefaultsAndWritesBackWithoutGroupKeys) {
    const CallEventSummary call = CallEventSummary::fromJson(QJsonObject());
    // The call kind is the one text default that is not empty: a call that does not name it is a
    // voice call.
    EXPECT_EQ(call, (CallEventSummary{u""_s, u"VOICE"_s, u""_s, 0, false, 0}));
    EXPECT_EQ(jsonText(call), uR"({"id":"","kind":"VOICE","endReason":"","durationS":0})"_s);

    const CallEventSummary group = CallEventSummary::fromJson(object(uR"({"group":true,"people":3,"durationS":61})"_s));
    // Both group keys appear once group is true; the call above, with group false and no people,
    // wrote neither.
    EXPECT_EQ(jsonText(group), uR"({"id":"","kind":"VOICE","endReason":"","durationS":61,"group":true,"people":3})"_s);
    // A fraction is no whole number of seconds: refused, not cut off.
    EXPECT_THROW(CallEventSummary::fromJson(object(uR"({"durationS":61.9})"_s)), FormatError);
    // Text is not a boolean: "true" reads as false without an error, whereas a fractional duration
    // is refused.
    EXPECT_FALSE(CallEventSummary::fromJson(object(uR"({"group":"true"})"_s)).group);
}

TEST(SystemEvent, CallIsReadOnlyFromAnObject) {
    // The call here is a string. It is ignored without an error, and so is missing when the event
    // is written back.
    const SystemEvent added = SystemEvent::fromJson(object(uR"({"type":"added","actor":1,"targets":[2,3],"call":"x"})"_s));
    EXPECT_EQ(added.targets, (QList<qint64>{2, 3}));
    EXPECT_EQ(added.call, std::nullopt);
    EXPECT_EQ(jsonText(added), uR"({"type":"added","actor":1,"targets":[2,3]})"_s);
    const SystemEvent call = SystemEvent::fromJson(object(uR"({"type":"call","actor":1,"call":{"kind":"VIDEO"}})"_s));
    // The targets were absent in the input but are written as an empty list, and the call is
    // filled up with its defaults.
    EXPECT_EQ(jsonText(call),
              uR"({"type":"call","actor":1,"targets":[],"call":{"id":"","kind":"VIDEO","endReason":"","durationS":0}})"_s);
    // What this event lacks is the actor; the call event above shows that targets may be left out.
    EXPECT_THROW(SystemEvent::fromJson(object(uR"({"type":"x"})"_s)), FormatError);
}

TEST(OutboxMedia, FailuresAreWrittenOnlyAboveZero) {
    OutboxMedia media{.file = {.kind = ChatMediaKind::image, .path = u"a/b.jpg"_s, .mime = u"image/jpeg"_s, .size = 9,
                               .width = 2, .thumbPath = u"a/t.jpg"_s}};
    const QString written = jsonText(media);
    EXPECT_EQ(written, uR"({"kind":"IMAGE","path":"a/b.jpg","mime":"image/jpeg","size":9,"width":2,"thumbPath":"a/t.jpg"})"_s);
    // The written text has no failures key, so equality here also shows that a missing count reads
    // as zero.
    EXPECT_EQ(OutboxMedia::fromJson(object(written)), media);
    media.mediaId = u"up1"_s;
    media.failures = 2;
    EXPECT_EQ(jsonText(media),
              uR"({"kind":"IMAGE","path":"a/b.jpg","mime":"image/jpeg","size":9,"width":2,"thumbPath":"a/t.jpg","mediaId":"up1","failures":2})"_s);
}

TEST(ChatPeerAndMember, WriteAllSixKeysInOrder) {
    // The id is all a peer needs. Unlike the optional media keys, absent fields are written here
    // as null or false, so the set of keys is the same for each peer, and likewise for members.
    const ChatPeer peer = ChatPeer::fromJson(object(uR"({"id":5})"_s));
    EXPECT_EQ(jsonText(peer), uR"({"id":5,"displayName":null,"bio":null,"avatar":null,"deleted":false,"online":false})"_s);
    const RoomMember member = RoomMember::fromJson(object(uR"({"id":5,"avatar":null})"_s));
    EXPECT_EQ(jsonText(member), uR"({"id":5,"displayName":null,"avatar":null,"role":"MEMBER","left":false,"deleted":false})"_s);
}

TEST(LastMessagePreview, WritesSystemOnlyWhenPresentAndTextAndMediaAlways) {
    const LastMessagePreview preview = LastMessagePreview::fromJson(
        object(uR"({"seq":3,"senderId":2,"kind":"SYSTEM","system":{"type":"left","actor":2},"media":[{"kind":"FILE","name":"a.pdf"}],"createdAt":"2026-01-01T00:00:00Z"})"_s));
    // text was absent and comes out as null, the system event gains its empty targets, and the
    // time gains milliseconds.
    EXPECT_EQ(jsonText(preview),
              uR"({"seq":3,"senderId":2,"kind":"SYSTEM","system":{"type":"left","actor":2,"targets":[]},"text":null,"media":[{"kind":"FILE","name":"a.pdf"}],"deleted":false,"createdAt":"2026-01-01T00:00:00.000Z"})"_s);
}

TEST(ChatMessageFromJson, ReadsAPageMessageAsSentInTheGivenRoom) {
    const ChatMessage message = ChatMessage::fromJson(
        object(uR"({"id":"m1","seq":4,"senderId":2,"clientId":"c1","text":"hi","mentions":[3],"replyTo":{"id":"m0"},
                   "media":[{"id":"x","kind":"IMAGE","url":"u","size":1,"mime":"image/png","expiresAt":"2026-01-01T00:05:00Z"},
                            {"id":"y","url":"u","size":1,"mime":"a","expiresAt":"2026-01-01T00:01:00Z"},
                            {"id":"z","url":"u","size":1,"mime":"a","expiresAt":"2026-01-01T00:01:00Z"}],
                   "createdAt":"2026-01-01T00:00:00Z","deleted":null})"_s),
        9);
    // The JSON holds no room id; it comes from the second argument.
    EXPECT_EQ(message.roomId, 9);
    EXPECT_EQ(message.status, MessageStatus::sent);
    EXPECT_EQ(message.mentions, (QList<qint64>{3}));
    EXPECT_EQ(message.replyTo->id, u"m0"_s);
    // A null deleted flag reads as false and does not fail the message.
    EXPECT_FALSE(message.deleted);
    EXPECT_TRUE(message.outboxMedia.isEmpty());
    // The media expire at 00:05, 00:01 and 00:01, so the result is the minimum, not the first
    // entry's time, and a tie does no harm.
    EXPECT_EQ(message.earliestMediaExpiry(), Timestamp::parse(u"2026-01-01T00:01:00Z"));
    // withMedia() returns a changed copy that keeps the other fields, such as the text checked
    // next. With no media there is no expiry to report.
    EXPECT_EQ(message.withMedia({}).earliestMediaExpiry(), std::nullopt);
    EXPECT_EQ(message.withMedia({}).text, u"hi"_s);

    // The first message lacks only its clientId; the second has a mention given as text, and one
    // such element is enough to refuse the whole message.
    EXPECT_THROW(ChatMessage::fromJson(object(uR"({"id":"m1","seq":4,"senderId":2,"createdAt":"2026-01-01T00:00:00Z"})"_s), 9),
                 FormatError);
    EXPECT_THROW(ChatMessage::fromJson(object(uR"({"id":"m1","seq":4,"senderId":2,"clientId":"c","mentions":["3"],"createdAt":"2026-01-01T00:00:00Z"})"_s), 9),
                 FormatError);
}

TEST(SocketFrame, OnlyATextHoldingAJsonObjectYieldsAFrame) {
    // An empty object is still a frame, distinct from the nullopt that refused input gives.
    EXPECT_EQ(decodeSocketFrame(u"{}"_s), QJsonObject());
    EXPECT_EQ(decodeSocketFrame(uR"({"type":"ready"})"_s)->value("type"_L1).toString(), u"ready"_s);
    // Valid JSON is not enough: an array, a number, a string and null are refused because their
    // top level is no object. The last text starts with a whole object but has more after it,
    // which refuses it too.
    for (const QString& text : {u"[1]"_s, u"42"_s, u"\"s\""_s, u"null"_s, u"not json"_s, u""_s, u"{\"a\":1} x"_s}) {
        EXPECT_EQ(decodeSocketFrame(text), std::nullopt) << text.toStdString();
    }
    // The same characters that passed as a string yield nothing when they arrive as bytes.
    EXPECT_EQ(decodeSocketFrame(QByteArray("{}")), std::nullopt);
}

TEST(ChatsApiDecoders, ReadTheirListsInBodyOrderAndFailOnAnyBadElement) {
    const QList<ChatRoom> rooms =
        decodeChatRooms(object(uR"({"rooms":[{"id":2,"lastSeq":0,"unread":0,"peerLastReadSeq":0},{"id":1,"lastSeq":0,"unread":0,"peerLastReadSeq":0}]})"_s), kNow);
    ASSERT_EQ(rooms.size(), 2);
    // Id 2 was sent before id 1 and stays first, so the decoder does not sort.
    EXPECT_EQ(rooms[0].id, 2);
    EXPECT_EQ(decodeChatRoom(object(uR"({"room":{"id":3,"lastSeq":0,"unread":0,"peerLastReadSeq":0}})"_s), kNow).id, 3);
    // The deletion time is kept as sent, so even "t" passes, whereas readAt below is parsed into a
    // Timestamp or is none for null.
    EXPECT_EQ(decodeDeletedMessages(object(uR"({"messages":[{"id":"m","deletedAt":"t"}]})"_s)),
              (QList<DeletedMessageRef>{{u"m"_s, u"t"_s}}));
    EXPECT_EQ(decodeMessageReads(object(uR"({"reads":[{"userId":4,"readAt":null},{"userId":5,"readAt":"2026-01-01T00:00:00Z"}]})"_s)),
              (QList<MessageRead>{{4, std::nullopt}, {5, Timestamp::parse(u"2026-01-01T00:00:00Z")}}));
    EXPECT_EQ(decodeMediaLinks(object(uR"({"media":[]})"_s)), QList<ChatMedia>());
    EXPECT_EQ(decodeMutedUntil(object(uR"({"mutedUntil":null})"_s)), std::nullopt);
    EXPECT_EQ(decodeMutedUntil(object(uR"({"mutedUntil":"forever"})"_s)), u"forever"_s);
    EXPECT_EQ(decodeChatMessages(object(uR"({"messages":[{"id":"m","seq":1,"senderId":1,"clientId":"c","createdAt":"2026-01-01T00:00:00Z"}]})"_s), 4)[0].roomId, 4);

    EXPECT_THROW(decodeChatRooms(object(uR"({})"_s), kNow), FormatError);
    EXPECT_THROW(decodeChatRooms(object(uR"({"rooms":null})"_s), kNow), FormatError);
    EXPECT_THROW(decodeChatRoom(object(uR"({"room":[]})"_s), kNow), FormatError);
    EXPECT_THROW(decodeDeletedMessages(object(uR"({"messages":[{"id":"m"}]})"_s)), FormatError);
    EXPECT_THROW(decodeMessageReads(object(uR"({"reads":[{"userId":4},"x"]})"_s)), FormatError);
    // A missing key is an error although null is a valid answer, so an incomplete body cannot pass
    // for a chat that is not muted.
    EXPECT_THROW(decodeMutedUntil(object(uR"({})"_s)), FormatError);
    EXPECT_THROW(decodeMutedUntil(object(uR"({"mutedUntil":8})"_s)), FormatError);
}

// Pages and room lists are read straight from the answer's bytes: each body reads as the
// Qt document of the same text does, a failure included.
TEST(ChatsApiDecoders, BodyBytesReadAsTheirQtDocument) {
    // The seq is 2^53 + 1, the first whole number a double cannot hold; a route through double
    // would give 9007199254740992. The escapes in the id and text, the time offset and the nested
    // records exercise further spots where two readers could differ.
    const QString message = uR"({"id":"m\u00e9","seq":9007199254740993,"senderId":2,"clientId":"c","text":"line\n\"two\"",
        "kind":"SYSTEM","system":{"type":"renamed","actor":2,"name":"N"},"mentions":[3,4],"deleted":true,
        "replyTo":{"id":"r","senderId":5,"text":"t","media":[{"kind":"IMAGE","name":"p.png"}]},
        "media":[{"id":"x","kind":"VOICE","url":"u","size":1,"mime":"audio/ogg","durationMs":1500,"waveform":null,
                  "expiresAt":"2026-01-01T00:05:00.250+02:00"}],"createdAt":"2026-01-01T00:00:00Z"})"_s;
    const QString room = uR"({"id":7,"kind":"GROUP","name":"G","lastSeq":10,"unread":3,"peerLastReadSeq":4,"myRole":"ADMIN",
        "members":[{"id":5,"displayName":"Ana","role":"OWNER"}],"peer":{"id":5,"online":true},"mutedUntil":"forever",
        "lastMessage":{"seq":10,"senderId":5,"text":"hi","createdAt":"2026-01-01T00:00:00Z"},"lastDeletedAt":"d","blocked":"ME"})"_s;
    // In the third body the key occurs twice, once with a message and once empty, and both routes
    // must settle on the same list. The unknown key before it has to be skipped.
    const QList<QString> messageBodies{
        u"{\"messages\":[]}"_s,
        u"{\"messages\":["_s + message + u","_s + message + u"]}"_s,
        u"{\"other\":1,\"messages\":["_s + message + u"],\"messages\":[]}"_s,
        // Refused alike: no list, a bad element, a bad value deep inside, a body that is no object.
        u"{}"_s, u"{\"messages\":null}"_s, u"{\"messages\":[1]}"_s, u"{\"messages\":[{\"id\":\"m\"}]}"_s,
        u"{\"messages\":["_s + QString(message).replace(u"\"seq\":9007199254740993"_s, u"\"seq\":1.5"_s) + u"]}"_s,
        u"[]"_s, u"not json"_s, u""_s};
    // The lambda is generic because it is called with a QJsonObject and with a QByteArrayView, and
    // the argument's type selects the decoder's overload.
    expectBytesReadAsDocument(messageBodies, [](const auto& body) { return decodeChatMessages(body, 4); });
    // The last body breaks off after a complete, empty list. The bytes route must refuse it as
    // well, so it cannot return the list as soon as it has read it.
    const QList<QString> roomBodies{
        u"{\"rooms\":["_s + room + u",{\"id\":8,\"lastSeq\":0,\"unread\":0,\"peerLastReadSeq\":0}]}"_s,
        u"{\"rooms\":[{\"id\":8,\"lastSeq\":0,\"unread\":1,\"peerLastReadSeq\":0,\"members\":[7]}]}"_s,
        u"{\"rooms\":{}}"_s, u"{\"rooms\":[] x"_s};
    expectBytesReadAsDocument(roomBodies, [](const auto& body) { return decodeChatRooms(body, kNow); });
}

TEST(RecordText, NamesTheClassAndItsFields) {
    // Fields that were absent show as null, and text is printed without quotes. Enum values,
    // checked below, carry their type's name before the dot.
    EXPECT_EQ(ChatPeer::fromJson(object(uR"({"id":5,"displayName":"Ana"})"_s)).toString(),
              u"ChatPeer(id: 5, displayName: Ana, bio: null, avatar: null, deleted: false, online: false)"_s);
    EXPECT_EQ(toString(ChatKind::group), u"ChatKind.group"_s);
    EXPECT_EQ(toString(MessageStatus::failed), u"MessageStatus.failed"_s);
}
