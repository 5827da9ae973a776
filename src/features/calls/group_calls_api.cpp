/*
 * Turns each group call operation into one HTTP request through the shared ApiClient and parses
 * the reply body into GroupCallResponse. Operations on an existing call build their path in
 * callPath, while creating and listing use fixed paths. No call state is kept here, so each result
 * is only what the server answered to that request.
 */
#include "features/calls/group_calls_api.h"

#include "core/json/json_object_reader.h"
#include "core/net/path_segment.h"

namespace ravolin {

using namespace Qt::StringLiterals;

// With a null action the path names the call itself; for the id abc and the action "join" it is
// /v1/group-calls/abc/join.
QString RestGroupCallsApi::callPath(const QString& callId, const char* action) {
    // The id comes from the server or a push: it stays one path segment whatever it holds.
    QString path = u"/v1/group-calls/"_s + pathSegment(callId);
    if (action) {
        path += u'/' + QLatin1StringView(action);
    }
    return path;
}

QCoro::Task<GroupCallResponse> RestGroupCallsApi::create(qint64 roomId, CallKind kind) {
    const QJsonObject body{{u"roomId"_s, roomId}, {u"kind"_s, wireName(kind)}};
    co_return GroupCallResponse::fromJson(co_await m_api->post(u"/v1/group-calls"_s, QJsonValue(body)));
}

QCoro::Task<GroupCallResponse> RestGroupCallsApi::get(QString callId) {
    co_return GroupCallResponse::fromJson(co_await m_api->get(callPath(callId)));
}

QCoro::Task<GroupCallResponse> RestGroupCallsApi::join(QString callId) {
    co_return GroupCallResponse::fromJson(co_await m_api->post(callPath(callId, "join"), QJsonValue(QJsonObject())));
}

QCoro::Task<GroupCallResponse> RestGroupCallsApi::decline(QString callId) {
    co_return GroupCallResponse::fromJson(co_await m_api->post(callPath(callId, "decline"), QJsonValue(QJsonObject())));
}

QCoro::Task<GroupCallResponse> RestGroupCallsApi::leave(QString callId, QString sessionId) {
    const QJsonObject body{{u"sessionId"_s, sessionId}};
    co_return GroupCallResponse::fromJson(co_await m_api->post(callPath(callId, "leave"), QJsonValue(body)));
}

// Entries keep the order of the body. A parse that throws leaves the loop, so the caller gets the
// error and not a shortened list.
QList<GroupCallResponse> liveCallsOf(const QJsonObject& body) {
    QList<GroupCallResponse> calls;
    for (const QJsonValue entry : JsonObjectReader(body).listOrEmpty("groupCalls"_L1)) {
        calls << GroupCallResponse::fromJson(jsonToObject(entry, "groupCalls"_L1));
    }
    return calls;
}

QCoro::Task<QList<GroupCallResponse>> RestGroupCallsApi::live() {
    co_return liveCallsOf(co_await m_api->get(u"/v1/group-calls/live"_s));
}

} // namespace ravolin
