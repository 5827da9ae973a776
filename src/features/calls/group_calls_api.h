#pragma once

#include "core/net/api_client.h"
#include "core/state/provider.h"
#include "features/calls/group_call.h"

#include <QCoroTask>
#include <QList>
#include <memory>

namespace ravolin {

// The group call endpoints under /v1/group-calls. Every call fails with ApiError, or
// with FormatError when the body does not have the shape of a group call response.
class GroupCallsApi {
public:
    virtual ~GroupCallsApi() = default;

    virtual QCoro::Task<GroupCallResponse> create(qint64 roomId, CallKind kind) = 0;
    virtual QCoro::Task<GroupCallResponse> get(QString callId) = 0;
    virtual QCoro::Task<GroupCallResponse> join(QString callId) = 0;
    virtual QCoro::Task<GroupCallResponse> decline(QString callId) = 0;
    virtual QCoro::Task<GroupCallResponse> leave(QString callId, QString sessionId) = 0;
    // The live calls of my rooms.
    virtual QCoro::Task<QList<GroupCallResponse>> live() = 0;
};

// The calls of a live list body: its "groupCalls", none when the key is absent.
QList<GroupCallResponse> liveCallsOf(const QJsonObject& body);

// Over the app's API client.
class RestGroupCallsApi final : public GroupCallsApi {
public:
    explicit RestGroupCallsApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    QCoro::Task<GroupCallResponse> create(qint64 roomId, CallKind kind) override;
    QCoro::Task<GroupCallResponse> get(QString callId) override;
    QCoro::Task<GroupCallResponse> join(QString callId) override;
    QCoro::Task<GroupCallResponse> decline(QString callId) override;
    QCoro::Task<GroupCallResponse> leave(QString callId, QString sessionId) override;
    QCoro::Task<QList<GroupCallResponse>> live() override;

private:
    static QString callPath(const QString& callId, const char* action = nullptr);

    std::shared_ptr<ApiClient> m_api;
};

inline const Provider<std::shared_ptr<GroupCallsApi>> groupCallsApiProvider{
    [](Ref& ref) -> std::shared_ptr<GroupCallsApi> { return std::make_shared<RestGroupCallsApi>(ref.watch(apiClientProvider)); },
    "groupCallsApiProvider"};

} // namespace ravolin
