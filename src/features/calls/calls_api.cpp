/*
 * Turns each call operation into one HTTP request and parses the JSON answer into a value. Errors
 * from the client or the parser pass through the co_await to the caller; nothing is retried or
 * cached here. A subclass built with the protected default constructor has a null m_api, so it
 * must override whatever methods are used on it.
 */
#include "features/calls/calls_api.h"

#include "core/json/json_object_reader.h"
#include "core/net/path_segment.h"

#include <QJsonArray>

namespace ravolin {

QString CallsApi::callPath(const QString& callId, const char* action) {
    // The id comes from the server or a push: it stays one path segment whatever it holds.
    QString path = QStringLiteral("/v1/calls/") + pathSegment(callId);
    // Id "42" with "answer" gives /v1/calls/42/answer; a null action leaves /v1/calls/42, the call
    // itself.
    if (action) {
        path += u'/' + QLatin1StringView(action);
    }
    return path;
}

QCoro::Task<DirectCallResponse> CallsApi::startCall(qint64 roomId, CallKind kind) {
    const QJsonObject body{{QStringLiteral("roomId"), roomId}, {QStringLiteral("kind"), wireName(kind)}};
    const QJsonObject response = co_await m_api->post(QStringLiteral("/v1/calls"), QJsonValue(body));
    co_return DirectCallResponse::fromJson(response);
}

QCoro::Task<DirectCallResponse> CallsApi::fetchCall(QString callId) {
    const QJsonObject response = co_await m_api->get(callPath(callId));
    co_return DirectCallResponse::fromJson(response);
}

QCoro::Task<DirectCallResponse> CallsApi::answer(QString callId) {
    const QJsonObject response = co_await m_api->post(callPath(callId, "answer"));
    co_return DirectCallResponse::fromJson(response);
}

// Here and in hangup() only the call is parsed, while starting, fetching and answering give a
// DirectCallResponse.
QCoro::Task<DirectCall> CallsApi::decline(QString callId) {
    const QJsonObject response = co_await m_api->post(callPath(callId, "decline"));
    co_return DirectCall::fromCallField(response);
}

QCoro::Task<DirectCall> CallsApi::hangup(QString callId) {
    const QJsonObject response = co_await m_api->post(callPath(callId, "hangup"));
    co_return DirectCall::fromCallField(response);
}

QCoro::Task<QList<CallLogEntry>> CallsApi::history(bool missedOnly, std::optional<QString> before) {
    ApiClient::QueryItems query{{QStringLiteral("filter"), missedOnly ? QStringLiteral("missed") : QStringLiteral("all")}};
    // Without a cursor the parameter is left out. For missed calls before "42" the query is
    // filter=missed, before=42, include=group.
    if (before) {
        query.append({QStringLiteral("before"), *before});
    }
    query.append({QStringLiteral("include"), QStringLiteral("group")});
    const QJsonObject response = co_await m_api->getInOrder(QStringLiteral("/v1/calls"), std::move(query));
    QList<CallLogEntry> entries;
    for (const QJsonValue item : JsonObjectReader(response).listOrEmpty(QLatin1StringView("calls"))) {
        // Skipped items make the list shorter than the page the server sent, possibly empty, so
        // its length alone does not prove that the history has ended.
        if (std::optional<CallLogEntry> entry = callLogEntryFromJson(jsonToObject(item, QLatin1StringView("calls")))) {
            entries.append(std::move(*entry));
        }
    }
    co_return entries;
}

} // namespace ravolin
