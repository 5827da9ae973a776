#pragma once

#include "core/net/api_client.h"
#include "core/state/provider.h"
#include "features/calls/direct_call.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// The one-to-one call endpoints under /v1/calls. Every call fails with ApiError, or
// with FormatError when the body does not have the shape of a call.
class CallsApi {
public:
    explicit CallsApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}
    virtual ~CallsApi() = default;

    virtual QCoro::Task<DirectCallResponse> startCall(qint64 roomId, CallKind kind);
    virtual QCoro::Task<DirectCallResponse> fetchCall(QString callId);
    virtual QCoro::Task<DirectCallResponse> answer(QString callId);
    virtual QCoro::Task<DirectCall> decline(QString callId);
    virtual QCoro::Task<DirectCall> hangup(QString callId);

protected:
    CallsApi() = default;

private:
    static QString callPath(const QString& callId, const char* action = nullptr);

    std::shared_ptr<ApiClient> m_api;
};

inline const Provider<std::shared_ptr<CallsApi>> callsApiProvider{
    [](Ref& ref) { return std::make_shared<CallsApi>(ref.watch(apiClientProvider)); }, "callsApiProvider"};

} // namespace ravolin
