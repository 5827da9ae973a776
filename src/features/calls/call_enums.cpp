/*
 * Turns the call enums into text and reads them back from the server's JSON. The toString()
 * overloads give the log form, type and enumerator joined by a dot, while wireName() and the
 * readers ending in Of use the upper-case wire words. The readers do not throw on odd input: a
 * missing, mistyped or unknown value ends in a fixed fallback, or in no value for the end reason.
 * Nothing here keeps state, so the functions can be called in any order.
 */
#include "features/calls/call_enums.h"

#include <array>
#include <utility>

namespace ravolin {

// The last enumerator breaks out to the return below the switch, so each path returns a text, even
// for a number outside the enum. There is no default label, which lets a compiler with switch
// warnings point at an enumerator added later without a case. The other switches in these
// overloads are built the same way.
QString toString(CallPhase value) {
    switch (value) {
    case CallPhase::idle: return QStringLiteral("CallPhase.idle");
    case CallPhase::outgoing: return QStringLiteral("CallPhase.outgoing");
    case CallPhase::incoming: return QStringLiteral("CallPhase.incoming");
    case CallPhase::connecting: return QStringLiteral("CallPhase.connecting");
    case CallPhase::active: return QStringLiteral("CallPhase.active");
    case CallPhase::reconnecting: return QStringLiteral("CallPhase.reconnecting");
    case CallPhase::ended: break;
    }
    return QStringLiteral("CallPhase.ended");
}

QString toString(GroupCallPhase value) {
    switch (value) {
    case GroupCallPhase::idle: return QStringLiteral("GroupCallPhase.idle");
    case GroupCallPhase::incoming: return QStringLiteral("GroupCallPhase.incoming");
    case GroupCallPhase::joining: return QStringLiteral("GroupCallPhase.joining");
    case GroupCallPhase::inCall: return QStringLiteral("GroupCallPhase.inCall");
    case GroupCallPhase::ended: break;
    }
    return QStringLiteral("GroupCallPhase.ended");
}

// Close to the CallProblem overload but not the same set: full, movedElsewhere and removed exist
// only for group calls, and media only for one-to-one calls. A problem added to one enum therefore
// needs no twin in the other.
QString toString(GroupCallProblem value) {
    switch (value) {
    case GroupCallProblem::busy: return QStringLiteral("GroupCallProblem.busy");
    case GroupCallProblem::failed: return QStringLiteral("GroupCallProblem.failed");
    case GroupCallProblem::full: return QStringLiteral("GroupCallProblem.full");
    case GroupCallProblem::movedElsewhere: return QStringLiteral("GroupCallProblem.movedElsewhere");
    case GroupCallProblem::network: return QStringLiteral("GroupCallProblem.network");
    case GroupCallProblem::permission: return QStringLiteral("GroupCallProblem.permission");
    case GroupCallProblem::refused: return QStringLiteral("GroupCallProblem.refused");
    case GroupCallProblem::removed: return QStringLiteral("GroupCallProblem.removed");
    case GroupCallProblem::tooMany: return QStringLiteral("GroupCallProblem.tooMany");
    case GroupCallProblem::unavailable: break;
    }
    return QStringLiteral("GroupCallProblem.unavailable");
}

QString toString(GroupMemberState value) {
    switch (value) {
    case GroupMemberState::ringing: return QStringLiteral("GroupMemberState.ringing");
    case GroupMemberState::silent: return QStringLiteral("GroupMemberState.silent");
    case GroupMemberState::busy: return QStringLiteral("GroupMemberState.busy");
    case GroupMemberState::declined: return QStringLiteral("GroupMemberState.declined");
    case GroupMemberState::missed: return QStringLiteral("GroupMemberState.missed");
    case GroupMemberState::joined: return QStringLiteral("GroupMemberState.joined");
    case GroupMemberState::left: break;
    }
    return QStringLiteral("GroupMemberState.left");
}

QString toString(PeerPhase value) {
    switch (value) {
    case PeerPhase::waitingOffer: return QStringLiteral("PeerPhase.waitingOffer");
    case PeerPhase::offering: return QStringLiteral("PeerPhase.offering");
    case PeerPhase::connecting: return QStringLiteral("PeerPhase.connecting");
    case PeerPhase::connected: return QStringLiteral("PeerPhase.connected");
    case PeerPhase::reconnecting: return QStringLiteral("PeerPhase.reconnecting");
    case PeerPhase::failed: break;
    }
    return QStringLiteral("PeerPhase.failed");
}

QString toString(CallProblem value) {
    switch (value) {
    case CallProblem::busy: return QStringLiteral("CallProblem.busy");
    case CallProblem::failed: return QStringLiteral("CallProblem.failed");
    case CallProblem::media: return QStringLiteral("CallProblem.media");
    case CallProblem::network: return QStringLiteral("CallProblem.network");
    case CallProblem::permission: return QStringLiteral("CallProblem.permission");
    case CallProblem::refused: return QStringLiteral("CallProblem.refused");
    case CallProblem::tooMany: return QStringLiteral("CallProblem.tooMany");
    case CallProblem::unavailable: break;
    }
    return QStringLiteral("CallProblem.unavailable");
}

QString toString(CallLink value) {
    switch (value) {
    case CallLink::connecting: return QStringLiteral("CallLink.connecting");
    case CallLink::connected: return QStringLiteral("CallLink.connected");
    case CallLink::disconnected: return QStringLiteral("CallLink.disconnected");
    case CallLink::failed: break;
    }
    return QStringLiteral("CallLink.failed");
}

// With two enumerators a comparison is enough. A third kind would come out as voice here and in
// wireName() without a compiler warning, so both need a change along with the enum.
QString toString(CallKind value) {
    return value == CallKind::video ? QStringLiteral("CallKind.video") : QStringLiteral("CallKind.voice");
}

QString toString(CallState value) {
    switch (value) {
    case CallState::ringing: return QStringLiteral("CallState.ringing");
    case CallState::active: return QStringLiteral("CallState.active");
    case CallState::ended: break;
    }
    return QStringLiteral("CallState.ended");
}

QString toString(CallEndReason value) {
    switch (value) {
    case CallEndReason::hangup: return QStringLiteral("CallEndReason.hangup");
    case CallEndReason::declined: return QStringLiteral("CallEndReason.declined");
    case CallEndReason::missed: return QStringLiteral("CallEndReason.missed");
    case CallEndReason::busy: return QStringLiteral("CallEndReason.busy");
    case CallEndReason::failed: return QStringLiteral("CallEndReason.failed");
    case CallEndReason::cancelled: break;
    }
    return QStringLiteral("CallEndReason.cancelled");
}

// The fallback is outgoing: a direction added later would read as outgoing until this comparison
// becomes a switch.
QString toString(CallDirection value) {
    return value == CallDirection::incoming ? QStringLiteral("CallDirection.incoming")
                                            : QStringLiteral("CallDirection.outgoing");
}

// The inverse of callKindOf(): a kind written with this name and read back there gives the same
// kind.
QString wireName(CallKind value) {
    return value == CallKind::video ? QStringLiteral("VIDEO") : QStringLiteral("VOICE");
}

// The comparison is case-sensitive, so "video" in lower case reads as voice, as do a number and
// null.
CallKind callKindOf(const QJsonValue& value) {
    return value.isString() && value.toString() == QLatin1StringView("VIDEO") ? CallKind::video : CallKind::voice;
}

// A value that is not a string becomes an empty text, which matches neither word and so ends as
// ended. The same happens to a state word this code does not know: the call counts as over, not as
// one still running.
CallState callStateOf(const QJsonValue& value) {
    const QString text = value.isString() ? value.toString() : QString();
    if (text == QLatin1StringView("RINGING")) {
        return CallState::ringing;
    }
    if (text == QLatin1StringView("ACTIVE")) {
        return CallState::active;
    }
    return CallState::ended;
}

// Unlike the other readers this one has no fallback reason, so the caller can tell an unknown or
// absent reason from a real one: "BUSY" gives busy, while "busy" or null gives no value.
std::optional<CallEndReason> callEndReasonOf(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    // The count must match the rows. One row too many does not compile, but a count that is too
    // high adds a row with a null name, which equals an empty text and would turn it into hangup,
    // the first enumerator.
    static constexpr std::array<std::pair<const char*, CallEndReason>, 6> kReasons{{
        {"HANGUP", CallEndReason::hangup},
        {"DECLINED", CallEndReason::declined},
        {"MISSED", CallEndReason::missed},
        {"BUSY", CallEndReason::busy},
        {"FAILED", CallEndReason::failed},
        {"CANCELLED", CallEndReason::cancelled},
    }};
    const QString text = value.toString();
    for (const auto& [name, reason] : kReasons) {
        if (text == QLatin1StringView(name)) {
            return reason;
        }
    }
    return std::nullopt;
}

// left has no row of its own: "LEFT" runs through the table without a match and reaches the last
// return, just like an unknown word. A new state needs a row and a higher count, or it is read as
// left.
GroupMemberState groupMemberStateOf(const QJsonValue& value) {
    static constexpr std::array<std::pair<const char*, GroupMemberState>, 6> kStates{{
        {"RINGING", GroupMemberState::ringing},
        {"SILENT", GroupMemberState::silent},
        {"BUSY", GroupMemberState::busy},
        {"DECLINED", GroupMemberState::declined},
        {"MISSED", GroupMemberState::missed},
        {"JOINED", GroupMemberState::joined},
    }};
    const QString text = value.isString() ? value.toString() : QString();
    for (const auto& [name, state] : kStates) {
        if (text == QLatin1StringView(name)) {
            return state;
        }
    }
    return GroupMemberState::left;
}

} // namespace ravolin
