#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace ravolin {

// What the controller of a one-to-one call is doing.
enum class CallPhase { idle, outgoing, incoming, connecting, active, reconnecting, ended };
// What went wrong when a call ended badly.
enum class CallProblem { busy, failed, media, network, permission, refused, tooMany, unavailable };
// The state of a call's peer connection.
enum class CallLink { connecting, connected, disconnected, failed };
enum class CallKind { voice, video };
// The server's state of a call.
enum class CallState { ringing, active, ended };
enum class CallEndReason { hangup, declined, missed, busy, failed, cancelled };
enum class CallDirection { incoming, outgoing };
// What the controller of a group call is doing.
enum class GroupCallPhase { idle, incoming, joining, inCall, ended };
// What went wrong when a group call ended badly.
enum class GroupCallProblem { busy, failed, full, movedElsewhere, network, permission, refused, removed, tooMany, unavailable };
// A member's part in a group call, as the server keeps it.
enum class GroupMemberState { ringing, silent, busy, declined, missed, joined, left };
// The state of one link of a group call's mesh.
enum class PeerPhase { waitingOffer, offering, connecting, connected, reconnecting, failed };

// Text forms for logs and tests: "CallPhase.idle".
QString toString(CallPhase value);
QString toString(CallProblem value);
QString toString(CallLink value);
QString toString(CallKind value);
QString toString(CallState value);
QString toString(CallEndReason value);
QString toString(CallDirection value);
QString toString(GroupCallPhase value);
QString toString(GroupCallProblem value);
QString toString(GroupMemberState value);
QString toString(PeerPhase value);

// "VOICE" or "VIDEO".
QString wireName(CallKind value);

// Exactly "VIDEO" is video; anything else, also a missing value, is voice.
CallKind callKindOf(const QJsonValue& value);
// "RINGING" and "ACTIVE"; every other value is ended.
CallState callStateOf(const QJsonValue& value);
// One of the six wire names; none for anything else, also for a value that is not a text.
std::optional<CallEndReason> callEndReasonOf(const QJsonValue& value);
// "RINGING", "SILENT", "BUSY", "DECLINED", "MISSED" and "JOINED"; anything else, also a
// missing value, is left.
GroupMemberState groupMemberStateOf(const QJsonValue& value);

} // namespace ravolin
