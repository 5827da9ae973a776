// The group call records as the server sends them: what each key gives, its default,
// and which keys a record cannot do without.
#include "group_call_fixture.h"

#include "core/util/error.h"
#include "features/calls/group_calls_api.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Checks how group call records are read from JSON and when one record may replace another. JSON
// literals go through the helper below into the fromJson functions, and the expectations pin
// defaults, unknown texts and the keys whose absence or wrong type throws. The last test does no
// parsing: it compares records built by the fixture's groupCall. Where cases share a check they
// sit in a table, and a failure carries the row's own text.
QJsonObject json(const char* text) {
    // Text that does not parse gives a null document and so an empty object, which means a typo in
    // a literal shows up as a missing id rather than as a syntax error.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

TEST(GroupCallRecordsTest, ACallReadsItsKeysAndTheirDefaults) {
    struct Case {
        const char* what;
        const char* call;
        std::function<void(const GroupCall&)> check;
    };
    const QList<Case> cases{
        {"the least", R"({"id": "g1", "roomId": 7.0, "startedBy": 2})",
         [](const GroupCall& call) {
             EXPECT_EQ(call.roomId, 7) << "a whole number written with a fraction part";
             EXPECT_EQ(call.kind, CallKind::voice);
             EXPECT_EQ(call.state, CallState::ended) << "no state reads as ended";
             // The default is 1 although the participants list is empty, so people is a value of
             // its own and not the size of the list. The next row agrees: it has people 3 with two
             // participants.
             EXPECT_EQ(call.people, 1);
             EXPECT_EQ(call.maxParticipants, 6);
             EXPECT_EQ(call.rev, 0);
             EXPECT_EQ(call.durationS, 0);
             EXPECT_TRUE(call.participants.isEmpty());
         }},
        {"everything",
         R"({"id": "g1", "roomId": 7, "startedBy": 2, "kind": "VIDEO", "state": "RINGING", "endReason": "MISSED",
             "createdAt": "2026-01-01T12:00:00Z", "durationS": 5, "people": 3, "maxParticipants": 8, "rev": 4,
             "participants": [{"userId": 3, "sessionId": "b", "joinSeq": 9}, {"userId": 2, "sessionId": "a", "joinSeq": 2}]})",
         [](const GroupCall& call) {
             EXPECT_EQ(call.kind, CallKind::video);
             EXPECT_EQ(call.state, CallState::ringing);
             EXPECT_EQ(call.endReason, CallEndReason::missed);
             EXPECT_TRUE(call.createdAt.has_value());
             EXPECT_EQ(std::tuple(call.durationS, call.people, call.maxParticipants, call.rev), std::tuple(5, 3, 8, 4));
             // The JSON lists user 3 (joinSeq 9) before user 2 (joinSeq 2). Getting 2 first shows
             // that reading sorts the list by joinSeq and does not keep the server's order.
             EXPECT_EQ(call.participants, (QList<GroupCallParticipant>{{2, u"a"_s, 2}, {3, u"b"_s, 9}})) << "by join order";
         }},
        {"unknown texts", R"({"id": "g1", "roomId": 7, "startedBy": 2, "kind": "video", "state": "ENDED", "endReason": "TIMEOUT",
             "createdAt": 5})",
         [](const GroupCall& call) {
             // The record says "video" in lower case. Texts are matched by exact case, so this one
             // is unknown and falls back to voice instead of throwing.
             EXPECT_EQ(call.kind, CallKind::voice);
             EXPECT_EQ(call.state, CallState::ended);
             EXPECT_EQ(call.endReason, std::nullopt);
             // createdAt is the number 5 here. A wrong type gives no time and no error, unlike rev
             // in the next test.
             EXPECT_EQ(call.createdAt, std::nullopt);
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        entry.check(GroupCall::fromJson(json(entry.call)));
    }
}

TEST(GroupCallRecordsTest, ARequiredKeyThatIsMissingOrOfAnotherTypeFailsNamingIt) {
    // Each pair is a record and the key its error has to name. An absent rev reads as 0, yet the
    // string "4" fails, so a default covers only a missing key. The participant rows show that one
    // bad entry fails the entire call and is not just dropped.
    const QList<std::pair<const char*, const char*>> cases{
        {R"({"roomId": 7, "startedBy": 2})", "id"},
        {R"({"id": "g1", "roomId": "7", "startedBy": 2})", "roomId"},
        {R"({"id": "g1", "roomId": 7})", "startedBy"},
        {R"({"id": "g1", "roomId": 7, "startedBy": 2, "participants": [{"userId": 2, "joinSeq": 1}]})", "sessionId"},
        {R"({"id": "g1", "roomId": 7, "startedBy": 2, "participants": [{"userId": 2, "sessionId": "a"}]})", "joinSeq"},
        {R"({"id": "g1", "roomId": 7, "startedBy": 2, "rev": "4"})", "rev"},
    };
    for (const auto& [call, key] : cases) {
        try {
            GroupCall::fromJson(json(call));
            // Reached only when nothing was thrown. ADD_FAILURE records the failure and goes on,
            // so the remaining rows still run.
            ADD_FAILURE() << "read " << call;
        } catch (const FormatError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1StringView(key))) << error.what();
        }
    }
}

TEST(GroupCallRecordsTest, AResponseCarriesMyPartAndItsServersWhenThereAreAny) {
    const GroupCallResponse bare = GroupCallResponse::fromJson(
        json(R"({"groupCall": {"id": "g1", "roomId": 7, "startedBy": 2}, "me": null, "ice": null})"));
    EXPECT_EQ(bare.me, std::nullopt);
    EXPECT_EQ(bare.ice, std::nullopt);
    const GroupCallResponse full = GroupCallResponse::fromJson(json(
        R"({"groupCall": {"id": "g1", "roomId": 7, "startedBy": 2}, "me": {"state": "JOINED", "sessionId": "s", "joinSeq": 3},
            "ice": {"urls": ["stun:x"], "username": "u", "credential": "c", "policy": "all"}})"));
    EXPECT_TRUE(full.me->isJoinedSession());
    EXPECT_FALSE(full.ice->relayOnly);
    EXPECT_TRUE(liveCallsOf(QJsonObject()).isEmpty()) << "a live list without its key";

    // The last two rows hold the fallback: a text in the wrong case and a null both read as left,
    // so an unknown state does not count as being in the call.
    const QList<std::pair<QJsonValue, GroupMemberState>> states{
        {u"RINGING"_s, GroupMemberState::ringing}, {u"SILENT"_s, GroupMemberState::silent},
        {u"BUSY"_s, GroupMemberState::busy},       {u"DECLINED"_s, GroupMemberState::declined},
        {u"MISSED"_s, GroupMemberState::missed},   {u"JOINED"_s, GroupMemberState::joined},
        {u"joined"_s, GroupMemberState::left},     {QJsonValue(), GroupMemberState::left},
    };
    for (const auto& [wire, state] : states) {
        EXPECT_EQ(groupMemberStateOf(wire), state) << wire.toString().toStdString();
    }
}

TEST(GroupCallRecordsTest, ANewerRecordOfTheSameCallIsOneNotOlderUnlessTheKnownOneEnded) {
    const GroupCall known = groupCall(u"g1"_s, {}, CallState::active, 5);
    struct Case {
        const char* what;
        GroupCall incoming;
        std::optional<GroupCall> current;
        bool newer;
    };
    GroupCall endedKnown = known;
    endedKnown.state = CallState::ended;
    // No known call, or one with another id, lets the incoming record in whatever its number. For
    // the same id, 5 and 6 pass against a known 5 while 4 does not. An end overrides the number:
    // ended at 1 still replaces active at 5, and once the known call has ended, even an active
    // record at 9 cannot revive it.
    const QList<Case> cases{
        {"nothing known", groupCall(u"g1"_s, {}, CallState::active, 1), std::nullopt, true},
        {"another call", groupCall(u"g2"_s, {}, CallState::active, 1), known, true},
        {"lower", groupCall(u"g1"_s, {}, CallState::active, 4), known, false},
        {"equal", groupCall(u"g1"_s, {}, CallState::active, 5), known, true},
        {"higher", groupCall(u"g1"_s, {}, CallState::active, 6), known, true},
        {"ended but lower", groupCall(u"g1"_s, {}, CallState::ended, 1), known, true},
        {"after the end", groupCall(u"g1"_s, {}, CallState::active, 9), endedKnown, false},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(GroupCall::isNewer(entry.incoming, entry.current), entry.newer) << entry.what;
    }
}

} // namespace
} // namespace ravolin::test
