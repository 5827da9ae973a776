#pragma once

#include "core/net/api_client.h"
#include "core/state/provider.h"
#include "features/calls/call_log_entry.h"
#include "features/calls/direct_call.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// The one-to-one call endpoints under /v1/calls and the call history. Every call fails
// with ApiError, or with FormatError when the body does not have the shape it should.
class CallsApi {
public:
    explicit CallsApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}
    virtual ~CallsApi() = default;

    virtual QCoro::Task<DirectCallResponse> startCall(qint64 roomId, CallKind kind);
    virtual QCoro::Task<DirectCallResponse> fetchCall(QString callId);
    virtual QCoro::Task<DirectCallResponse> answer(QString callId);
    virtual QCoro::Task<DirectCall> decline(QString callId);
    virtual QCoro::Task<DirectCall> hangup(QString callId);
    // One page of the history, newest first as the server orders it: every call, or only
    // the missed ones, before the call of the cursor's id when one is given. Items of a
    // type this app does not know are left out.
    virtual QCoro::Task<QList<CallLogEntry>> history(bool missedOnly, std::optional<QString> before = std::nullopt);

protected:
    CallsApi() = default;

private:
    static QString callPath(const QString& callId, const char* action = nullptr);

    std::shared_ptr<ApiClient> m_api;
};

inline const Provider<std::shared_ptr<CallsApi>> callsApiProvider{
    [](Ref& ref) { return std::make_shared<CallsApi>(ref.watch(apiClientProvider)); }, "callsApiProvider"};

} // namespace ravolin
