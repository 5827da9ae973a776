#pragma once

#include "features/calls/call_enums.h"
#include "features/calls/call_peer.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// A push about a one-to-one call that rings for me (type "call").
struct DirectCallPush {
    QString callId;
    qint64 roomId = 0;
    CallKind kind = CallKind::voice;
    CallPeer caller;

    // None unless the payload is of type "call" with a call id and whole numbers for the
    // room and the caller (as numbers or as texts). Never fails.
    static std::optional<DirectCallPush> fromPayload(const QJsonObject& payload);

    QString toString() const;
    bool operator==(const DirectCallPush&) const = default;
};

// A push about a group call that rings for me (type "group_call").
struct GroupCallPush {
    QString callId;
    qint64 roomId = 0;
    CallKind kind = CallKind::voice;
    qint64 starterId = 0;
    std::optional<QString> starterName;
    std::optional<QString> groupName;
    std::optional<QString> avatarUrl;

    // None unless the payload is of type "group_call" with a call id and whole numbers for
    // the room and the starter ("starterId", else "callerId"). Never fails.
    static std::optional<GroupCallPush> fromPayload(const QJsonObject& payload);

    QString toString() const;
    bool operator==(const GroupCallPush&) const = default;
};

// The call id of a "call_cancel" payload: the call stopped ringing. Never fails.
std::optional<QString> callCancelIdOf(const QJsonObject& payload);

// Where a push that arrives while the app is in the background goes: it returns at once.
// The desktop gets no such push; its calls come over the chat socket.
void callPushInBackground(const QJsonObject& message);

} // namespace ravolin
