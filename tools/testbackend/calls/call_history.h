#pragma once

#include "server/router.h"
#include "users/users_area.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <functional>

namespace ravolin::testbackend {

// Every user's past calls, one-to-one and group, as GET /v1/calls reads them:
//   GET /v1/calls?filter=all|missed&before=<call id>&include=group
//     -> {calls: [item]}, newest first, at most 50, those after the cursor's call
// An item is the call's record with "type" ("DIRECT" or "GROUP") and "direction"
// ("OUTGOING" for the caller or starter, else "INCOMING"), and "peer" {id, displayName,
// avatar, deleted} or "group" {id, name, avatar} and "missed". "missed" lists my incoming
// one-to-one calls that rang out, were cancelled or found me busy, and the group calls I
// missed; group items come only with include=group. An unknown filter or cursor is 400.
class CallHistory {
public:
    // The peer and group objects of an item, read when the history is.
    using PersonLookup = std::function<QJsonObject(qint64 userId)>;
    using GroupLookup = std::function<QJsonObject(qint64 roomId)>;

    // Most items in one page.
    static constexpr int kPageSize = 50;

    CallHistory(UsersArea& users, PersonLookup person, GroupLookup group);
    ~CallHistory();

    void addRoutes(Router& router);

    // A one-to-one call that ended, its record as the calls area keeps it.
    void addDirectCall(const QJsonObject& call);
    // A group call that ended: its record, the room's members then, those who joined it
    // (the starter among them) and those who declined its ring; any other member missed it.
    void addGroupCall(const QJsonObject& call, const QList<qint64>& memberIds, const QSet<qint64>& joinedIds,
                      const QSet<qint64>& declinedIds = {});

private:
    struct Entry;

    BackendResponse list(const BackendRequest& request, const Caller& caller) const;
    // The user's items, newest first.
    QList<QJsonObject> itemsOf(qint64 userId, bool missedOnly, bool withGroups) const;

    UsersArea& m_users;
    PersonLookup m_person;
    GroupLookup m_group;
    QList<Entry> m_entries;
};

} // namespace ravolin::testbackend
