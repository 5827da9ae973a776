// The call history: the backend's list of past calls and what the end of a call leaves
// in its room, read through the calls API over real HTTP, and the items as the app reads
// them from pages the backend is made to answer.
#include "backend_clients.h"

#include "calls/call_endings.h"
#include "calls/call_history.h"
#include "chat/chat_rooms.h"
#include "core/async/run_task.h"
#include "core/net/api_error.h"
#include "core/util/error.h"
#include "features/calls/calls_api.h"
#include "features/calls/group_calls_api.h"
#include "support/fake_time.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Runs the app's calls clients against a test backend on a fake clock and checks what the history
// shows the parties. The tests place, answer and end calls, moving the clock by hand between the
// steps, then read the outcome from two sides: as log entries through historyOf() and as call
// events in the room's messages. Order and durations follow from the clock steps, so a changed
// advance() can change the expected values. The last test replaces the backend's answer with JSON
// of its own to check how items are read.
QString idOf(const CallLogEntry& entry) {
    return callLogEntryId(entry);
}

QStringList idsOf(const QList<CallLogEntry>& entries) {
    QStringList ids;
    for (const CallLogEntry& entry : entries) {
        ids << idOf(entry);
    }
    return ids;
}

class CallHistoryTest : public ::testing::Test {
protected:
    // The members are initialized before this body, so the three users are signed in and have
    // their ids by now.
    CallHistoryTest() {
        room = backend.chatRooms().directRoom(ann.user.id, bo.user.id);
        group = backend.chatRooms().createGroup(u"Hikers"_s, ann.user.id, {bo.user.id, cy.user.id});
    }

    // The history of client, as the app asks for it.
    QList<CallLogEntry> historyOf(BackendClient& client, bool missedOnly = false, std::optional<QString> before = std::nullopt) {
        return runTask(CallsApi(client.api).history(missedOnly, std::move(before)));
    }

    // The call event of the room's last message.
    QJsonObject lastCallEvent(qint64 roomId) {
        // A room without messages gives an empty object, so the checks fail on its values instead
        // of reading past the end of the list.
        const auto messages = backend.chatRooms().allMessages(roomId);
        return messages.isEmpty() ? QJsonObject() : messages.last().system;
    }

    // The clock is shared with the backend, which gets it twice in its options; it has to be
    // declared above backend to exist by then.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    // Listening before the clients take its address.
    quint16 port = backend.start();
    BackendClient ann = BackendClient::signIn(backend, u"ann@example.test"_s);
    BackendClient bo = BackendClient::signIn(backend, u"bo@example.test"_s);
    BackendClient cy = BackendClient::signIn(backend, u"cy@example.test"_s);
    qint64 room = 0;
    qint64 group = 0;
};

TEST_F(CallHistoryTest, EveryPartyListsItsCallsNewestFirstAndEachEndLeavesACallMessage) {
    CallsApi annCalls(ann.api);
    CallsApi boCalls(bo.api);
    // Talked for 75 s: longer than a ring may last, which an answered call outlives.
    const QString talked = runTask(annCalls.startCall(room, CallKind::voice)).call.id;
    time->advance(5s);
    runTask(boCalls.answer(talked));
    time->advance(75s);
    runTask(annCalls.hangup(talked));
    time->advance(1min);
    const QString declined = runTask(boCalls.startCall(room, CallKind::video)).call.id;
    runTask(annCalls.decline(declined));
    time->advance(1min);
    const QString rangOut = runTask(annCalls.startCall(room, CallKind::video)).call.id;
    // Nobody declines or hangs up: the clock alone ends this call. The extra minute after it gives
    // the group call a later time, so that one lists first.
    time->advance(testbackend::CallEndings::kRingTimeout);
    time->advance(1min);
    // No group call takes place here; its end is handed to the backend as a finished record. The
    // clock does not move between createdAt and answeredAt, so the 120 s read back below come from
    // durationS, not from the times.
    const QJsonObject groupCall{{u"id"_s, u"g1"_s},         {u"roomId"_s, group},
                                {u"startedBy"_s, ann.user.id}, {u"kind"_s, u"VOICE"_s},
                                {u"state"_s, u"ENDED"_s},   {u"endReason"_s, u"HANGUP"_s},
                                {u"createdAt"_s, time->now().toString(Qt::ISODateWithMs)},
                                {u"answeredAt"_s, time->now().toString(Qt::ISODateWithMs)},
                                {u"durationS"_s, 120},      {u"people"_s, 2}};
    // The two lists differ in Cy, who is in the first but not in the second; that is why the call
    // is missed for Cy and not for Ann or Bo.
    backend.callEndings().groupCallEnded(groupCall, {ann.user.id, bo.user.id, cy.user.id}, {ann.user.id, bo.user.id});

    const QList<CallLogEntry> annHistory = historyOf(ann);
    // The ids come in the reverse of the order the calls were made. This is an assert because
    // std::get below relies on which kind of entry stands at which index.
    ASSERT_EQ(idsOf(annHistory), (QStringList{u"g1"_s, rangOut, declined, talked}));
    const auto& groupEntry = std::get<GroupCallLogEntry>(annHistory[0]);
    EXPECT_EQ(groupEntry.direction, CallDirection::outgoing);
    EXPECT_EQ(groupEntry.group.name, u"Hikers"_s);
    EXPECT_EQ(groupEntry.call.durationS, 120);
    EXPECT_FALSE(groupEntry.missed);
    const auto& missedEntry = std::get<DirectCallLogEntry>(annHistory[1]);
    EXPECT_EQ(missedEntry.call.endReason, CallEndReason::missed);
    EXPECT_EQ(missedEntry.direction, CallDirection::outgoing);
    EXPECT_FALSE(missedEntry.isMissed()) << "the caller did not miss it";
    EXPECT_EQ(missedEntry.peer.userId, bo.user.id);
    EXPECT_EQ(missedEntry.peer.displayName, u"bo"_s);
    const auto& declinedEntry = std::get<DirectCallLogEntry>(annHistory[2]);
    EXPECT_EQ(declinedEntry.direction, CallDirection::incoming);
    EXPECT_EQ(declinedEntry.call.endReason, CallEndReason::declined);
    const auto& talkedEntry = std::get<DirectCallLogEntry>(annHistory[3]);
    EXPECT_EQ(talkedEntry.call.endReason, CallEndReason::hangup);
    // Counted from the answer at 5 s to the hangup at 80 s; the ringing is not in it.
    EXPECT_EQ(talkedEntry.call.durationS, 75);

    // Missed: Bo's incoming call that rang out, Cy's group call; Ann declined hers.
    EXPECT_EQ(idsOf(historyOf(bo, true)), QStringList{rangOut});
    EXPECT_EQ(idsOf(historyOf(cy, true)), QStringList{u"g1"_s});
    EXPECT_TRUE(historyOf(ann, true).isEmpty());
    EXPECT_TRUE(std::get<GroupCallLogEntry>(historyOf(cy).front()).missed);

    const QList<testbackend::ReceivedRequest> requests = backend.received(u"/v1/calls"_s);
    QStringList queries;
    for (const auto& request : requests) {
        if (request.method == "GET"_L1) {
            queries << request.query;
        }
    }
    EXPECT_TRUE(queries.contains(u"filter=all&include=group"_s));
    EXPECT_TRUE(queries.contains(u"filter=missed&include=group"_s));

    // Every end left its line in the room, from the caller or starter, for every member.
    const QJsonObject rangOutEvent = lastCallEvent(room);
    EXPECT_EQ(rangOutEvent.value("type"_L1), u"call"_s);
    EXPECT_EQ(rangOutEvent.value("actor"_L1).toInteger(), ann.user.id);
    const QJsonObject rangOutCall = rangOutEvent.value("call"_L1).toObject();
    EXPECT_EQ(rangOutCall.value("id"_L1), rangOut);
    EXPECT_EQ(rangOutCall.value("kind"_L1), u"VIDEO"_s);
    EXPECT_EQ(rangOutCall.value("endReason"_L1), u"MISSED"_s);
    EXPECT_EQ(rangOutCall.value("group"_L1), false);
    const QJsonObject groupEvent = lastCallEvent(group);
    EXPECT_EQ(groupEvent.value("actor"_L1).toInteger(), ann.user.id);
    EXPECT_EQ(groupEvent.value("call"_L1).toObject().value("group"_L1), true);
    EXPECT_EQ(groupEvent.value("call"_L1).toObject().value("people"_L1), 2);
    int callLines = 0;
    for (const auto& message : backend.chatRooms().allMessages(room)) {
        // The comparison adds 1 for a call line and 0 for another one: talked, declined and
        // rangOut make 3.
        callLines += message.system.value("type"_L1) == "call"_L1;
    }
    EXPECT_EQ(callLines, 3);
}

TEST_F(CallHistoryTest, AGroupCallThatEndsIsListedForEveryMemberAndLeavesItsLine) {
    RestGroupCallsApi annCalls(ann.api);
    RestGroupCallsApi boCalls(bo.api);
    RestGroupCallsApi cyCalls(cy.api);
    // Ann starts, Bo joins, Cy declines; 90 s after Bo joined, the last one leaves.
    const GroupCallResponse started = runTask(annCalls.create(group, CallKind::video));
    const QString talked = started.groupCall.id;
    time->advance(5s);
    const GroupCallResponse joined = runTask(boCalls.join(talked));
    runTask(cyCalls.decline(talked));
    time->advance(90s);
    // Leaving names the session that create() or join() returned, so both answers are kept until
    // here. Bo goes first and Ann ends the call at the same clock time, which makes it 90 s from
    // Bo's join, not 95 s from the start.
    runTask(boCalls.leave(talked, *joined.me->sessionId));
    runTask(annCalls.leave(talked, *started.me->sessionId));
    time->advance(1min);
    // Bo starts one that nobody answers, and leaves it.
    const GroupCallResponse unanswered = runTask(boCalls.create(group, CallKind::voice));
    time->advance(10s);
    runTask(boCalls.leave(unanswered.groupCall.id, *unanswered.me->sessionId));

    const QJsonObject event = lastCallEvent(group);
    EXPECT_EQ(event.value("actor"_L1).toInteger(), bo.user.id) << "from the starter";
    const QJsonObject call = event.value("call"_L1).toObject();
    EXPECT_EQ(call.value("id"_L1), unanswered.groupCall.id);
    EXPECT_EQ(call.value("group"_L1), true);
    EXPECT_EQ(call.value("people"_L1), 1);
    const auto messages = backend.chatRooms().allMessages(group);
    // The unanswered call wrote its line after this one, so lastCallEvent() cannot reach it; the
    // line is found by the call's id.
    const auto talkedLine = std::find_if(messages.begin(), messages.end(), [&](const auto& message) {
        return message.system.value("call"_L1).toObject().value("id"_L1) == talked;
    });
    ASSERT_NE(talkedLine, messages.end());
    const QJsonObject talkedCall = talkedLine->system.value("call"_L1).toObject();
    EXPECT_EQ(talkedCall.value("kind"_L1), u"VIDEO"_s);
    EXPECT_EQ(talkedCall.value("endReason"_L1), u"HANGUP"_s);
    EXPECT_EQ(talkedCall.value("durationS"_L1).toInteger(), 90);
    EXPECT_EQ(talkedCall.value("people"_L1), 2) << "those who took part, not the sessions left at the end";

    // What the members should see of the two calls. Ann and Cy did not join the second, so it is
    // missed for both, while Bo started it. The first is missed for nobody: Ann and Bo talked and
    // Cy declined.
    const struct {
        BackendClient* who;
        const char* name;
        CallDirection talkedDirection;
        bool missedTalked;
        bool missedUnanswered;
    } members[] = {
        {&ann, "ann", CallDirection::outgoing, false, true},
        {&bo, "bo", CallDirection::incoming, false, false},
        {&cy, "cy", CallDirection::incoming, false, true},
    };
    for (const auto& member : members) {
        SCOPED_TRACE(member.name);
        const QList<CallLogEntry> history = historyOf(*member.who);
        ASSERT_EQ(idsOf(history), (QStringList{unanswered.groupCall.id, talked}));
        const auto& talkedEntry = std::get<GroupCallLogEntry>(history[1]);
        EXPECT_EQ(talkedEntry.direction, member.talkedDirection);
        EXPECT_EQ(talkedEntry.missed, member.missedTalked) << "one who declined did not miss it";
        EXPECT_EQ(talkedEntry.group.name, u"Hikers"_s);
        EXPECT_EQ(std::get<GroupCallLogEntry>(history[0]).missed, member.missedUnanswered);
        QStringList missed;
        if (member.missedUnanswered) {
            missed << unanswered.groupCall.id;
        }
        EXPECT_EQ(idsOf(historyOf(*member.who, true)), missed);
    }
}

TEST_F(CallHistoryTest, PagesOfFiftyFollowTheCursorInOrder) {
    CallsApi annCalls(ann.api);
    QStringList placed;
    // One call more than a page of 50 holds, so the second page has exactly one entry.
    for (int i = 0; i < 51; ++i) {
        // Prepending keeps placed newest first, the order of the history, and leaves the call just
        // started at front() for the hangup.
        placed.prepend(runTask(annCalls.startCall(room, CallKind::voice)).call.id);
        runTask(annCalls.hangup(placed.front()));
        // The step gives the calls different times, so their order is not left to a tie.
        time->advance(1s);
    }
    const QList<CallLogEntry> first = historyOf(ann);
    EXPECT_EQ(idsOf(first), placed.mid(0, 50));
    // The cursor is the id of the last row read, and the next page starts after it: placed[49] is
    // the cursor and placed[50] comes back.
    const QList<CallLogEntry> second = historyOf(ann, false, idOf(first.last()));
    EXPECT_EQ(idsOf(second), placed.mid(50));
    EXPECT_EQ(backend.received(u"/v1/calls"_s).last().query, u"filter=all&before=%1&include=group"_s.arg(idOf(first.last())));
    try {
        historyOf(ann, false, u"no-such-call"_s);
        ADD_FAILURE() << "an unknown cursor is refused";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.code(), u"INVALID_CURSOR"_s);
    }
}

// Pages the backend is made to answer, as the app reads them.
TEST_F(CallHistoryTest, ItemsAsTheAppReadsThem) {
    // Leaves out type and direction and has a null name, to show what the reader falls back on: a
    // one-to-one call, incoming, with no display name.
    const QJsonObject direct = QJsonDocument::fromJson(R"({"id":"c1","roomId":7,"callerId":2,"calleeId":1,"kind":"VOICE",
        "state":"ENDED","endReason":"BUSY","peer":{"id":2,"displayName":null,"avatar":{"url":"https://cdn.test/b.jpg"}}})").object();
    // Has no missed flag, people or maxParticipants; the checks below expect false, 1 and 6 for
    // them.
    const QJsonObject grouped = QJsonDocument::fromJson(R"({"type":"GROUP","id":"g1","roomId":9,"startedBy":3,"direction":"OUTGOING",
        "group":{"id":9,"name":"Club","avatar":null}})").object();
    const auto page = [](QList<QJsonObject> items) {
        QJsonArray calls;
        for (const QJsonObject& item : items) {
            calls.append(item);
        }
        return QJsonDocument(QJsonObject{{u"calls"_s, calls}});
    };
    const auto serve = [&](QJsonDocument body) {
        // The fault stands in for the answer to the next request, so serve() sets it anew before
        // its read.
        backend.failNext(testbackend::Fault::answering(u"/v1/calls"_s, 200, std::move(body)));
        return historyOf(ann);
    };

    const QList<CallLogEntry> read = serve(page({direct, QJsonObject{{u"type"_s, u"CONFERENCE"_s}}, grouped}));
    ASSERT_EQ(idsOf(read), (QStringList{u"c1"_s, u"g1"_s})) << "an unknown type is left out, the rest kept";
    const auto& first = std::get<DirectCallLogEntry>(read[0]);
    EXPECT_EQ(first.direction, CallDirection::incoming) << "no direction reads incoming";
    // An incoming call that ended with BUSY counts as missed, not just one that rang out.
    EXPECT_TRUE(first.isMissed());
    EXPECT_EQ(first.peer, (CallPeer{2, std::nullopt, u"https://cdn.test/b.jpg"_s, false}));
    const auto& second = std::get<GroupCallLogEntry>(read[1]);
    EXPECT_EQ(second.direction, CallDirection::outgoing);
    EXPECT_EQ(second.group, (CallLogGroup{9, u"Club"_s, std::nullopt}));
    EXPECT_FALSE(second.missed);
    EXPECT_EQ(second.call.people, 1);
    EXPECT_EQ(second.call.maxParticipants, 6);
    EXPECT_TRUE(serve(QJsonDocument(QJsonObject())).isEmpty()) << "no list reads as none";

    struct Broken {
        const char* what;
        QJsonObject item;
    };
    // The broken items are copies of the good ones with one thing wrong, so a failure points at
    // that field. Changing a copy leaves direct and grouped as they are.
    QJsonObject groupWithoutGroup = grouped;
    groupWithoutGroup.remove(u"group"_s);
    QJsonObject directWithoutPeer = direct;
    directWithoutPeer.remove(u"peer"_s);
    QJsonObject peerIdAsText = direct;
    peerIdAsText.insert(u"peer"_s, QJsonObject{{u"id"_s, u"2"_s}});
    QJsonObject missedAsText = grouped;
    missedAsText.insert(u"missed"_s, u"yes"_s);
    for (const Broken& broken : {Broken{"a group item without its group", groupWithoutGroup},
                                 Broken{"a one-to-one item without its peer", directWithoutPeer},
                                 Broken{"a peer id that is a text", peerIdAsText},
                                 Broken{"a missed flag that is a text", missedAsText}}) {
        SCOPED_TRACE(broken.what);
        // The good item ahead of the broken one does not save the page. That differs from the
        // unknown type above, which is skipped: an item of a known type that cannot be read is an
        // error.
        EXPECT_THROW(serve(page({direct, broken.item})), FormatError) << "the whole page fails";
    }
}

} // namespace
} // namespace ravolin::test
