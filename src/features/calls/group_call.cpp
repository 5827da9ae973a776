/*
 * Turns the server's JSON into group call records and decides which record of a call to keep. A
 * response body is read from the outside in: the call with its participants, then my own part and
 * the ICE settings. Socket frames go through the same GroupCall::fromJson(), but in a wrapper that
 * turns a failure into no value. isNewer() compares two records by id, end and revision, and a
 * bounded list remembers ended ids.
 */
#include "features/calls/group_call.h"

#include "core/json/json_object_reader.h"
#include "core/util/log.h"
#include "core/util/record_text.h"
#include "features/calls/direct_call.h"

#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Times are shown in UTC, so the text doesn't vary with the machine's time zone.
QString textOfTime(const std::optional<QDateTime>& time) {
    return time ? time->toUTC().toString(Qt::ISODateWithMs) : u"null"_s;
}

} // namespace

GroupCallParticipant GroupCallParticipant::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    GroupCallParticipant participant;
    participant.userId = in.requiredInt("userId"_L1);
    participant.sessionId = in.requiredString("sessionId"_L1);
    participant.joinSeq = in.requiredInt("joinSeq"_L1);
    callTimeOf(in.value("joinedAt"_L1));
    return participant;
}

QString GroupCallParticipant::toString() const {
    return RecordText("GroupCallParticipant"_L1)
        .field("userId"_L1, userId)
        .field("sessionId"_L1, sessionId)
        .field("joinSeq"_L1, joinSeq)
        .text();
}

GroupCall GroupCall::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    GroupCall call;
    call.id = in.requiredString("id"_L1);
    call.roomId = in.requiredInt("roomId"_L1);
    call.startedBy = in.requiredInt("startedBy"_L1);
    // No other line here sets the kind, state, end reason, times or duration; what this call
    // leaves alone keeps the struct's default, such as ended for the state.
    readCallCourse(json, call);
    call.people = in.optionalInt("people"_L1).value_or(1);
    call.maxParticipants = in.optionalInt("maxParticipants"_L1).value_or(6);
    for (const QJsonValue participant : in.listOrEmpty("participants"_L1)) {
        call.participants << GroupCallParticipant::fromJson(jsonToObject(participant, "participants"_L1));
    }
    // Join orders 7, 3, 5 become 3, 5, 7; entries with an equal order stay as the server sent
    // them.
    std::stable_sort(call.participants.begin(), call.participants.end(),
                     [](const GroupCallParticipant& a, const GroupCallParticipant& b) { return a.joinSeq < b.joinSeq; });
    call.rev = in.optionalInt("rev"_L1).value_or(0);
    return call;
}

const GroupCallParticipant* GroupCall::participantOf(qint64 userId) const {
    // A user with several sessions gets the one that joined first, given the sorted list. The
    // pointer leads into participants, so it must not outlive the call or a change of that list.
    const auto found = std::find_if(participants.begin(), participants.end(),
                                    [userId](const GroupCallParticipant& participant) { return participant.userId == userId; });
    return found == participants.end() ? nullptr : &*found;
}

bool GroupCall::isNewer(const GroupCall& incoming, const std::optional<GroupCall>& current) {
    if (!current || current->id != incoming.id) {
        return true;
    }
    // An ended call can't come back to life: even a live record with a higher revision is refused.
    if (current->isEnded()) {
        return false;
    }
    // With a live record at revision 5 held, a live one at 4 is refused, another at 5 is taken,
    // and an ended one at 3 is taken too.
    return incoming.isEnded() || incoming.rev >= current->rev;
}

QString GroupCall::toString() const {
    return RecordText("GroupCall"_L1)
        .field("id"_L1, id)
        .field("roomId"_L1, roomId)
        .field("startedBy"_L1, startedBy)
        .field("kind"_L1, kind)
        .field("state"_L1, state)
        .field("endReason"_L1, endReason)
        .field("createdAt"_L1, textOfTime(createdAt))
        .field("answeredAt"_L1, textOfTime(answeredAt))
        .field("durationS"_L1, durationS)
        .field("people"_L1, people)
        .field("maxParticipants"_L1, maxParticipants)
        .field("participants"_L1, participants)
        .field("rev"_L1, rev)
        .text();
}

GroupCallMe GroupCallMe::fromJson(const QJsonObject& json) {
    const JsonObjectReader in(json);
    GroupCallMe me;
    me.state = groupMemberStateOf(in.value("state"_L1));
    me.sessionId = in.optionalString("sessionId"_L1);
    me.joinSeq = in.optionalInt("joinSeq"_L1);
    return me;
}

QString GroupCallMe::toString() const {
    return RecordText("GroupCallMe"_L1)
        .field("state"_L1, state)
        .field("sessionId"_L1, sessionId)
        .field("joinSeq"_L1, joinSeq)
        .text();
}

GroupCallResponse GroupCallResponse::fromJson(const QJsonObject& body) {
    const JsonObjectReader in(body);
    GroupCallResponse response;
    response.groupCall = GroupCall::fromJson(in.requiredObject("groupCall"_L1));
    if (const std::optional<QJsonObject> me = in.optionalObject("me"_L1)) {
        response.me = GroupCallMe::fromJson(*me);
    }
    response.ice = IceConfig::fromJsonOrNull(in.value("ice"_L1));
    return response;
}

QString GroupCallResponse::toString() const {
    return RecordText("GroupCallResponse"_L1).field("groupCall"_L1, groupCall).field("me"_L1, me).field("ice"_L1, ice).text();
}

void rememberEndedCall(QList<QString>& endedIds, const QString& callId, int limit) {
    if (endedIds.contains(callId)) {
        return;
    }
    endedIds << callId;
    // With a limit of 2, adding c to a, b leaves b, c. An id that was already there has returned
    // above, keeping its old place in the queue.
    while (endedIds.size() > limit) {
        endedIds.removeFirst();
    }
}

std::optional<GroupCall> groupCallOfFrame(const QJsonObject& frame, const QString& area) {
    const QJsonValue call = frame.value("call"_L1);
    if (!call.isObject()) {
        return std::nullopt;
    }
    try {
        // One bad participant fails the whole call, so no half-read call gets out.
        return GroupCall::fromJson(call.toObject());
    } catch (...) {
        logFailure(area + u": bad frame"_s, std::current_exception());
        return std::nullopt;
    }
}

} // namespace ravolin
