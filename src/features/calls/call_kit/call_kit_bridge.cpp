#include "features/calls/call_kit/call_kit_bridge.h"

#include "core/async/detach.h"
#include "core/util/log.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_kit/call_push.h"
#include "features/calls/call_kit/system_call_registry.h"
#include "features/calls/call_providers.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> textOf(const QJsonValue& value) {
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The id of the one-to-one call the controller holds, if any.
std::optional<QString> currentCallId(const CallController& calls) {
    return calls.call() ? std::optional<QString>(calls.call()->id) : std::nullopt;
}

CallPeer peerOfEntry(const SystemCallEntry& entry) {
    bool ok = false;
    const qint64 peerId = entry.extra.value(u"peerId"_s).toString().toLongLong(&ok);
    return CallPeer{ok ? peerId : 0, entry.callerName, entry.avatarUrl, false};
}

} // namespace

CallKitBridge::CallKitBridge(std::shared_ptr<CallController> calls, std::shared_ptr<SystemCallRegistry> registry)
    : m_calls(std::move(calls)), m_registry(std::move(registry)) {}

CallKitBridge::~CallKitBridge() {
    dispose();
}

void CallKitBridge::dispose() {
    m_lifetime.cut();
}

QCoro::Task<> CallKitBridge::start() {
    QList<SystemCallEntry> entries;
    try {
        entries = co_await m_lifetime.guard(m_registry->activeCalls());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"call: active calls not read"_s, std::current_exception());
        co_return;
    }
    for (const SystemCallEntry& entry : entries) {
        // A group call the platform holds belongs to the group calls.
        if (entry.extra.value(u"group"_s).toString() == "1"_L1) {
            continue;
        }
        CallController::OpenOptions options;
        options.peer = peerOfEntry(entry);
        options.accept = entry.accepted;
        options.fromSystemUi = true;
        co_await m_lifetime.guard(m_calls->openCall(entry.id, options));
    }
}

void CallKitBridge::handlePayload(const QJsonObject& payload) {
    if (m_lifetime.isCut()) {
        return;
    }
    const std::optional<QString> nativeAction = textOf(payload.value("nativeAction"_L1));
    const bool coldStart = payload.value("coldStartCallKit"_L1) == QJsonValue(true);
    const std::optional<QString> callId = textOf(payload.value("callId"_L1));
    if (coldStart && nativeAction == "remoteEnd"_L1) {
        if (callId && callId == currentCallId(*m_calls)) {
            detach(m_calls->hangUp(), u"call: not hung up"_s);
        }
        return;
    }
    if (GroupCallPush::fromPayload(payload)) {
        return;
    }
    if (const std::optional<DirectCallPush> push = DirectCallPush::fromPayload(payload)) {
        if (coldStart && nativeAction) {
            handleNativeAction(*nativeAction, payload, push->callId, *push);
            return;
        }
        detach(m_calls->openCall(push->callId, CallController::OpenOptions{push->caller, false, false, false}),
               u"call: not opened"_s);
        return;
    }
    if (const std::optional<QString> cancelled = callCancelIdOf(payload)) {
        if (!m_calls->cancelRinging(*cancelled)) {
            detach(endInPlatformList(*cancelled), u"call: not ended"_s);
        }
    }
}

void CallKitBridge::handleNativeAction(const QString& action, const QJsonObject& payload, const QString& callId,
                                       const DirectCallPush& push) {
    const bool current = currentCallId(*m_calls) == callId;
    if (action == "accept"_L1 || action == "decline"_L1) {
        const bool accept = action == "accept"_L1;
        detach(m_calls->openCall(callId, CallController::OpenOptions{push.caller, accept, !accept, true}), u"call: not opened"_s);
    } else if ((action == "end"_L1 || action == "remoteEnd"_L1) && current) {
        detach(m_calls->hangUp(), u"call: not hung up"_s);
    } else if (action == "mute"_L1 && current && payload.value("muted"_L1).isBool() &&
               payload.value("muted"_L1).toBool() != m_calls->muted()) {
        detach(m_calls->toggleMute(), u"call: mute not changed"_s);
    }
}

QCoro::Task<> CallKitBridge::endInPlatformList(QString callId) {
    const QList<SystemCallEntry> entries = co_await m_lifetime.guard(m_registry->activeCalls());
    const bool accepted = std::any_of(entries.begin(), entries.end(),
                                      [&callId](const SystemCallEntry& entry) { return entry.id == callId && entry.accepted; });
    if (!accepted) {
        co_await m_lifetime.guard(m_registry->endCall(callId));
    }
}

const Provider<std::shared_ptr<CallKitBridge>> callKitBridgeProvider{
    [](Ref& ref) -> std::shared_ptr<CallKitBridge> {
        const std::shared_ptr<CallController> calls = ref.watch(callControllerProvider);
        if (!calls) {
            return nullptr;
        }
        auto bridge = std::make_shared<CallKitBridge>(calls, ref.watch(systemCallRegistryProvider));
        ref.onDispose([bridge] { bridge->dispose(); });
        detach(bridge->start(), u"call: active calls not opened"_s);
        return bridge;
    },
    "callKitBridgeProvider"};

} // namespace ravolin
