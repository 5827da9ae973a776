/*
 * Keeps ended calls in memory and builds each user's view of them on request. Calls are appended
 * as they end; a GET filters them for the asking user, sorts them by creation time, adds the
 * fields that depend on who asks, and cuts out one page. The stored records stay as they were
 * handed in, so one entry serves all its participants.
 */
#include "calls/call_history.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>

namespace ravolin::testbackend {

using namespace Qt::StringLiterals;

// The group flag decides which of the fields below count: a direct entry leaves the room and the
// member sets empty, a group entry leaves both party ids 0.
struct CallHistory::Entry {
    QJsonObject call;
    bool group = false;
    // One-to-one: the two parties.
    qint64 callerId = 0;
    qint64 calleeId = 0;
    // Group: the starter, the members and who joined.
    qint64 roomId = 0;
    QList<qint64> memberIds;
    QSet<qint64> joinedIds;
    QSet<qint64> declinedIds;

    // Group membership is the list saved when the call ended, so someone who joins the room later
    // does not see the call.
    bool concerns(qint64 userId) const { return group ? memberIds.contains(userId) : userId == callerId || userId == calleeId; }
    qint64 placedBy() const { return group ? call.value("startedBy"_L1).toInteger() : callerId; }
    QDateTime createdAt() const { return QDateTime::fromString(call.value("createdAt"_L1).toString(), Qt::ISODateWithMs); }

    // Expects a user the call concerns: for a group call, an outsider would also come out as
    // having missed it. With members 1, 2 and 3, starter 1 and joined {1, 2}, only 3 missed it,
    // and nobody did if 3 declined.
    bool missedBy(qint64 userId) const {
        if (userId == placedBy()) {
            return false;
        }
        if (group) {
            return !joinedIds.contains(userId) && !declinedIds.contains(userId);
        }
        const QString reason = call.value("endReason"_L1).toString();
        return reason == "MISSED"_L1 || reason == "CANCELLED"_L1 || reason == "BUSY"_L1;
    }
};

CallHistory::CallHistory(UsersArea& users, PersonLookup person, GroupLookup group)
    : m_users(users), m_person(std::move(person)), m_group(std::move(group)) {}

// Defined here because Entry is complete only in this file, and destroying the list of entries
// needs the full type.
CallHistory::~CallHistory() = default;

void CallHistory::addRoutes(Router& router) {
    router.add(u"GET"_s, u"/v1/calls"_s, m_users.requireUser([this](const auto& r, const auto& c) { return list(r, c); }));
}

void CallHistory::addDirectCall(const QJsonObject& call) {
    Entry entry;
    entry.call = call;
    entry.callerId = call.value("callerId"_L1).toInteger();
    entry.calleeId = call.value("calleeId"_L1).toInteger();
    m_entries.append(std::move(entry));
}

void CallHistory::addGroupCall(const QJsonObject& call, const QList<qint64>& memberIds, const QSet<qint64>& joinedIds,
                               const QSet<qint64>& declinedIds) {
    Entry entry;
    entry.call = call;
    entry.group = true;
    entry.roomId = call.value("roomId"_L1).toInteger();
    entry.memberIds = memberIds;
    entry.joinedIds = joinedIds;
    entry.declinedIds = declinedIds;
    m_entries.append(std::move(entry));
}

QList<QJsonObject> CallHistory::itemsOf(qint64 userId, bool missedOnly, bool withGroups) const {
    // Newest first; of two calls made at once, the one that ended later.
    QList<const Entry*> mine;
    // Walking backwards puts the call that ended last first, and the stable sort below keeps that
    // order for equal creation times. A call made at 10:00 that ended at 10:09 still lands behind
    // one made at 10:05 that ended at 10:06.
    for (auto entry = m_entries.crbegin(); entry != m_entries.crend(); ++entry) {
        if (entry->concerns(userId) && (withGroups || !entry->group) && (!missedOnly || entry->missedBy(userId))) {
            mine.append(&*entry);
        }
    }
    std::stable_sort(mine.begin(), mine.end(), [](const Entry* a, const Entry* b) { return a->createdAt() > b->createdAt(); });
    QList<QJsonObject> items;
    for (const Entry* entry : mine) {
        // Works on a copy, since direction, peer and missed differ from user to user.
        QJsonObject item = entry->call;
        item.insert(u"type"_s, entry->group ? u"GROUP"_s : u"DIRECT"_s);
        item.insert(u"direction"_s, entry->placedBy() == userId ? u"OUTGOING"_s : u"INCOMING"_s);
        if (entry->group) {
            item.insert(u"group"_s, m_group(entry->roomId));
            item.insert(u"missed"_s, entry->missedBy(userId));
        } else {
            item.insert(u"peer"_s, m_person(userId == entry->callerId ? entry->calleeId : entry->callerId));
        }
        items.append(item);
    }
    return items;
}

BackendResponse CallHistory::list(const BackendRequest& request, const Caller& caller) const {
    const QString filter = request.query.queryItemValue(u"filter"_s);
    // A filter that is absent reads as an empty string and means the same as "all".
    if (!filter.isEmpty() && filter != "all"_L1 && filter != "missed"_L1) {
        throw BackendFailure(400, u"INVALID_FILTER"_s, u"filter is all or missed"_s);
    }
    const QList<QJsonObject> items =
        itemsOf(caller.userId, filter == "missed"_L1, request.query.queryItemValue(u"include"_s) == "group"_L1);
    qsizetype start = 0;
    // The cursor is looked up in the list already filtered for this request, so a client must keep
    // filter and include unchanged while paging. The id of an answered call, for example, is an
    // invalid cursor under filter=missed.
    if (request.query.hasQueryItem(u"before"_s)) {
        const QString before = request.query.queryItemValue(u"before"_s);
        const auto at = std::find_if(items.begin(), items.end(), [&](const QJsonObject& item) { return item.value("id"_L1) == before; });
        if (at == items.end()) {
            throw BackendFailure(400, u"INVALID_CURSOR"_s, u"before is not a call of this list"_s);
        }
        // Starts one past the cursor: with 120 items and the cursor at index 49, the page holds
        // items 50 to 99. The last item as cursor gives an empty page.
        start = (at - items.begin()) + 1;
    }
    QJsonArray page;
    for (qsizetype i = start; i < items.size() && page.size() < kPageSize; ++i) {
        page.append(items[i]);
    }
    return BackendResponse::json(QJsonObject{{u"calls"_s, page}});
}

} // namespace ravolin::testbackend
