// The call records as the server sends them, and their text forms.
#include "features/calls/direct_call.h"
#include "features/calls/ice_config.h"
#include "core/util/error.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Text that is not valid JSON gives an empty object here and no error, so a slip in a literal
// shows up as missing keys in the record under test.
QJsonObject parsed(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(CallRecordsTest, ACallReadsItsKeysAndTheirDefaults) {
    // The input mixes good and odd values. A room id of 7.0 is a whole number and reads as 7. An
    // unreadable answeredAt becomes an empty value, and an endedAt of the wrong type does not make
    // the call fail.
    const DirectCall call = DirectCall::fromJson(parsed(
        R"({"id":"c1","roomId":7.0,"callerId":1,"calleeId":2,"kind":"VIDEO","state":"ACTIVE","endReason":"HANGUP",
            "createdAt":"2026-01-01T10:00:00Z","answeredAt":"not a time","endedAt":5,"durationS":12})"));
    EXPECT_EQ(call.id, u"c1"_s);
    EXPECT_EQ(call.roomId, 7);
    EXPECT_EQ(call.kind, CallKind::video);
    EXPECT_EQ(call.state, CallState::active);
    EXPECT_EQ(call.endReason, CallEndReason::hangup);
    // The trailing Z is read as UTC. Comparing with a UTC time keeps the test independent of the
    // machine's time zone.
    EXPECT_EQ(call.createdAt, QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(call.answeredAt.has_value());
    EXPECT_EQ(call.durationS, 12);
    // A fraction is no whole number of seconds: refused, not cut off.
    EXPECT_THROW(DirectCall::fromJson(parsed(R"({"id":"c1","roomId":7,"callerId":1,"calleeId":2,"durationS":12.9})")),
                 FormatError);
}

TEST(CallRecordsTest, LenientValuesReadAsTheirDefaults) {
    // One row holds the JSON and what the four lenient keys must read as. An empty reason means
    // that no known end reason was given.
    struct Case {
        const char* json;
        CallKind kind;
        CallState state;
        std::optional<CallEndReason> reason;
        qint64 duration;
    };
    // The first row leaves the keys out and gets voice, ended, no reason and 0 seconds. The second
    // shows that names match by case: "video" and "ringing" are not known and fall back, as does
    // the unknown reason "GONE", and a null duration reads as 0. The last row has a number as its
    // end reason, which also reads as none.
    const QList<Case> cases{
        {R"({"id":"c","roomId":1,"callerId":1,"calleeId":2})", CallKind::voice, CallState::ended, std::nullopt, 0},
        {R"({"id":"c","roomId":1,"callerId":1,"calleeId":2,"kind":"video","state":"ringing","endReason":"GONE","durationS":null})",
         CallKind::voice, CallState::ended, std::nullopt, 0},
        {R"({"id":"c","roomId":1,"callerId":1,"calleeId":2,"state":"RINGING","endReason":"MISSED"})", CallKind::voice,
         CallState::ringing, CallEndReason::missed, 0},
        {R"({"id":"c","roomId":1,"callerId":1,"calleeId":2,"endReason":1})", CallKind::voice, CallState::ended, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const DirectCall call = DirectCall::fromJson(parsed(c.json));
        EXPECT_EQ(call.kind, c.kind);
        EXPECT_EQ(call.state, c.state);
        EXPECT_EQ(call.endReason, c.reason);
        EXPECT_EQ(call.durationS, c.duration);
    }
}

TEST(CallRecordsTest, AKeyOfTheWrongTypeFailsNamingTheKey) {
    // These keys have no default, unlike the lenient ones: a number as the id, a text as the room
    // id and a missing calleeId are each refused.
    for (const char* json : {R"({"id":5,"roomId":1,"callerId":1,"calleeId":2})", R"({"id":"c","roomId":"1","callerId":1,"calleeId":2})",
                             R"({"id":"c","roomId":1,"callerId":1})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(DirectCall::fromJson(parsed(json)), FormatError);
    }
    // The call is looked for under the key "call", and a list in its place is no object to read
    // from.
    EXPECT_THROW(DirectCall::fromCallField(parsed(R"({"call":[]})")), FormatError);
}

TEST(CallRecordsTest, TheIcePolicyIsRelayOnlyUnlessItSaysAll) {
    // Only the policy "all" lifts the relay-only rule. A policy of "relay" and a missing one both
    // leave it on, so an incomplete answer falls to the stricter setting.
    EXPECT_FALSE(IceConfig::fromJson(parsed(R"({"urls":["turn:h"],"username":"u","credential":"p","policy":"all"})")).relayOnly);
    EXPECT_TRUE(IceConfig::fromJson(parsed(R"({"urls":["turn:h"],"username":"u","credential":"p","policy":"relay"})")).relayOnly);
    EXPECT_TRUE(IceConfig::fromJson(parsed(R"({"username":"u","credential":"p"})")).relayOnly);
    // A null list of servers reads as an empty one, but a list holding a number is refused in the
    // next check. A missing credential and a ttl given as text are refused too.
    EXPECT_TRUE(IceConfig::fromJson(parsed(R"({"urls":null,"username":"u","credential":"p","ttl":60})")).urls.isEmpty());
    EXPECT_THROW(IceConfig::fromJson(parsed(R"({"urls":[1],"username":"u","credential":"p"})")), FormatError);
    EXPECT_THROW(IceConfig::fromJson(parsed(R"({"urls":[],"username":"u"})")), FormatError);
    EXPECT_THROW(IceConfig::fromJson(parsed(R"({"urls":[],"username":"u","credential":"p","ttl":"x"})")), FormatError);
    // Null stands for no configuration and gives an empty result. Another value that is not an
    // object, such as a text, is an error even in this form.
    EXPECT_FALSE(IceConfig::fromJsonOrNull(QJsonValue::Null).has_value());
    EXPECT_THROW(IceConfig::fromJsonOrNull(QJsonValue(u"x"_s)), FormatError);
}

TEST(CallRecordsTest, TextFormsListTheFieldsButNeverTheCredential) {
    const IceConfig ice{{u"turn:127.0.0.1:3478"_s}, u"ravolin"_s, u"s3cret-Credential"_s, true};
    const DirectCallResponse response{DirectCall::fromJson(parsed(R"({"id":"c1","roomId":7,"callerId":1,"calleeId":2})")), ice};
    const QString text = response.toString();
    EXPECT_TRUE(text.startsWith(u"DirectCallResponse(call: DirectCall(id: c1, roomId: 7"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"IceConfig(urls: [turn:127.0.0.1:3478], username: ravolin, credential: <hidden>, relayOnly: true)"_s))
        << text.toStdString();
    // A piece of the credential is searched for, not the whole, so a shortened or cut form in the
    // text would fail the test as well.
    EXPECT_FALSE(text.contains(u"s3cret"_s));
    EXPECT_EQ(toString(CallPhase::reconnecting), u"CallPhase.reconnecting"_s);
    EXPECT_EQ(toString(CallProblem::tooMany), u"CallProblem.tooMany"_s);
}

} // namespace
} // namespace ravolin::test
