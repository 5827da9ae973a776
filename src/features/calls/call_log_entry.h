#pragma once

#include "features/calls/call_enums.h"
#include "features/calls/call_peer.h"
#include "features/calls/direct_call.h"
#include "features/calls/group_call.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <variant>

namespace ravolin {

// The group room of a group call in the history.
struct CallLogGroup {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<QString> avatarUrl;

    QString toString() const;
    bool operator==(const CallLogGroup&) const = default;
};

// A past one-to-one call of the history, with the other party.
struct DirectCallLogEntry {
    DirectCall call;
    CallDirection direction = CallDirection::incoming;
    CallPeer peer;

    // Incoming, and the call rang out, was cancelled by its caller or found me busy.
    bool isMissed() const;

    QString toString() const;
    bool operator==(const DirectCallLogEntry&) const = default;
};

// A past group call of the history, with its group.
struct GroupCallLogEntry {
    GroupCall call;
    CallDirection direction = CallDirection::incoming;
    CallLogGroup group;
    bool missed = false;

    QString toString() const;
    bool operator==(const GroupCallLogEntry&) const = default;
};

using CallLogEntry = std::variant<DirectCallLogEntry, GroupCallLogEntry>;

// The id of the entry's call, which is also its place in the history.
QString callLogEntryId(const CallLogEntry& entry);
CallKind callLogEntryKind(const CallLogEntry& entry);
std::optional<QDateTime> callLogEntryCreatedAt(const CallLogEntry& entry);

// One item of the history's "calls": "DIRECT" (or no type) or "GROUP"; none for a type
// this app does not know, which is skipped. Fails with FormatError naming the key when
// a required object is missing or a value is of another kind.
std::optional<CallLogEntry> callLogEntryFromJson(const QJsonObject& item);

QString toString(const CallLogEntry& entry);

} // namespace ravolin
