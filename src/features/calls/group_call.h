#pragma once

#include "features/calls/call_enums.h"
#include "features/calls/ice_config.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

// One joined session of a group call.
struct GroupCallParticipant {
    qint64 userId = 0;
    QString sessionId;
    // The order of joining within the call.
    qint64 joinSeq = 0;

    // Fails with FormatError (naming the key) on a missing key or a value of another type.
    static GroupCallParticipant fromJson(const QJsonObject& json);

    QString toString() const;
    bool operator==(const GroupCallParticipant&) const = default;
};

// The server's record of a group call in a group room.
struct GroupCall {
    QString id;
    qint64 roomId = 0;
    qint64 startedBy = 0;
    CallKind kind = CallKind::voice;
    CallState state = CallState::ended;
    std::optional<CallEndReason> endReason;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> answeredAt;
    qint64 durationS = 0;
    qint64 people = 1;
    qint64 maxParticipants = 6;
    // Sorted by join order.
    QList<GroupCallParticipant> participants;
    // The server's revision of this call; a later one has a higher number.
    qint64 rev = 0;

    // Fails with FormatError (naming the key) when a required key is missing or a key has
    // a value of another type.
    static GroupCall fromJson(const QJsonObject& json);

    bool isEnded() const { return state == CallState::ended; }
    // The participant of the user; null when the user has no joined session.
    const GroupCallParticipant* participantOf(qint64 userId) const;
    // Whether incoming may take the place of current: only a record of the same call that
    // is already ended, or a live one of a lower revision, is kept. An equal revision is
    // taken again, and an ended record always wins over a live one.
    static bool isNewer(const GroupCall& incoming, const std::optional<GroupCall>& current);

    QString toString() const;
    bool operator==(const GroupCall&) const = default;
};

// My own part in a group call.
struct GroupCallMe {
    GroupMemberState state = GroupMemberState::left;
    std::optional<QString> sessionId;
    std::optional<qint64> joinSeq;

    static GroupCallMe fromJson(const QJsonObject& json);

    // Joined, with a session and a join order.
    bool isJoinedSession() const { return state == GroupMemberState::joined && sessionId && joinSeq; }

    QString toString() const;
    bool operator==(const GroupCallMe&) const = default;
};

// The body of every group call endpoint.
struct GroupCallResponse {
    GroupCall groupCall;
    std::optional<GroupCallMe> me;
    std::optional<IceConfig> ice;

    static GroupCallResponse fromJson(const QJsonObject& body);

    QString toString() const;
};

// Adds callId to the ids of calls known to have ended, unless it is there, forgetting
// the oldest beyond limit.
void rememberEndedCall(QList<QString>& endedIds, const QString& callId, int limit);

// The group call of a socket frame's "call": none when it is not an object, and none
// (logged as area + ": bad frame (...)") when it does not read.
std::optional<GroupCall> groupCallOfFrame(const QJsonObject& frame, const QString& area = QStringLiteral("group call"));

} // namespace ravolin
