/*
 * Carries calls between the platform's call list, incoming pushes and the two call controllers.
 * start() connects the push sources and then opens the calls the platform already lists; from then
 * on handlePayload() sorts each payload into a remote end, a group call, a one-to-one call or a
 * cancel. Controller work is started and detached, so handlers return without waiting for it. The
 * shared lifetime stops everything after dispose(), and the provider at the end ties that to its
 * own disposal.
 */
#include "features/calls/call_kit/call_kit_bridge.h"

#include "core/async/detach.h"
#include "core/util/log.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_kit/call_push.h"
#include "features/calls/call_kit/call_push_inbox.h"
#include "features/calls/call_kit/system_call_registry.h"
#include "features/calls/call_providers.h"
#include "features/calls/group_call_controller.h"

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

// The id travels as text: "42" gives 42, while a missing or unreadable one gives 0 and the call
// still opens with the name and picture.
CallPeer peerOfEntry(const SystemCallEntry& entry) {
    bool ok = false;
    const qint64 peerId = entry.extra.value(u"peerId"_s).toString().toLongLong(&ok);
    return CallPeer{ok ? peerId : 0, entry.callerName, entry.avatarUrl, false};
}

std::optional<QString> nonEmptyText(const QVariant& value) {
    const QString text = value.toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

CallKitBridge::CallKitBridge(std::shared_ptr<CallController> calls, std::shared_ptr<SystemCallRegistry> registry,
                             std::shared_ptr<GroupCallController> groupCalls, std::shared_ptr<CallPushInbox> inbox,
                             std::shared_ptr<CallPushSource> pushSource)
    : m_calls(std::move(calls)),
      m_registry(std::move(registry)),
      m_groupCalls(std::move(groupCalls)),
      m_inbox(std::move(inbox)),
      m_pushSource(std::move(pushSource)) {}

CallKitBridge::~CallKitBridge() {
    dispose();
}

void CallKitBridge::dispose() {
    // Runs twice when the provider disposes the bridge and the destructor follows. The check makes
    // the second run leave the inbox alone, which may by then hold another bridge's handler. It
    // reads the lifetime, so the cut has to come last.
    if (m_inbox && !m_lifetime.isCut()) {
        m_inbox->clearHandler();
    }
    QObject::disconnect(m_pushes);
    m_lifetime.cut();
}

QCoro::Task<> CallKitBridge::start() {
    if (m_pushSource) {
        // The context object is the push source, not this bridge, so the connection would outlive
        // the bridge and its captured pointer; dispose() therefore disconnects it.
        m_pushes = QObject::connect(m_pushSource.get(), &CallPushSource::payload, m_pushSource.get(),
                                    [this](const QJsonObject& payload) { handlePayload(payload); });
    }
    if (m_inbox) {
        m_inbox->setHandler([this](const QJsonObject& payload) { handlePayload(payload); });
    }
    QList<SystemCallEntry> entries;
    try {
        entries = co_await m_lifetime.guard(m_registry->activeCalls());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // Only the opening of listed calls is given up; the handlers set above keep working.
        logFailure(u"call: active calls not read"_s, std::current_exception());
        co_return;
    }
    for (const SystemCallEntry& entry : entries) {
        if (entry.extra.value(u"group"_s).toString() == "1"_L1) {
            if (m_groupCalls) {
                GroupCallController::OpenOptions options;
                options.starterName = nonEmptyText(entry.extra.value(u"starterName"_s));
                options.accept = entry.accepted;
                options.fromSystemUi = true;
                co_await m_lifetime.guard(m_groupCalls->openGroupCall(entry.id, options));
            }
            // Also reached without a group controller: a group entry must not fall through and be
            // opened as a one-to-one call.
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
    // Only a JSON true counts; the text "true" or the number 1 does not.
    const bool coldStart = payload.value("coldStartCallKit"_L1) == QJsonValue(true);
    const std::optional<QString> callId = textOf(payload.value("callId"_L1));
    // Comes before the push parsing, so an id is enough to end a call. It returns even when no
    // call matches, which keeps the end of an unknown call from opening it below.
    if (coldStart && nativeAction == "remoteEnd"_L1) {
        if (callId && callId == currentCallId(*m_calls)) {
            detach(m_calls->hangUp(), u"call: not hung up"_s);
        }
        if (callId && isCurrentGroupCall(*callId)) {
            detach(m_groupCalls->leave(), u"group call: not left"_s);
        }
        return;
    }
    if (const std::optional<GroupCallPush> push = GroupCallPush::fromPayload(payload)) {
        if (m_groupCalls) {
            handleGroupPayload(payload, *push);
        }
        return;
    }
    if (const std::optional<DirectCallPush> push = DirectCallPush::fromPayload(payload)) {
        // Without the cold start flag a native action is ignored and the payload opens the call
        // like a plain push.
        if (coldStart && nativeAction) {
            handleNativeAction(*nativeAction, payload, push->callId, *push);
            return;
        }
        detach(m_calls->openCall(push->callId, CallController::OpenOptions{push->caller, false, false, false}),
               u"call: not opened"_s);
        return;
    }
    if (const std::optional<QString> cancelled = callCancelIdOf(payload)) {
        // The controllers are asked in turn, and the second only if the first did not take the
        // cancel. When neither did, the call may still ring in the platform's list and is ended
        // there.
        if (!m_calls->cancelRinging(*cancelled) && !(m_groupCalls && m_groupCalls->cancelRinging(*cancelled))) {
            detach(endInPlatformList(*cancelled), u"call: not ended"_s);
        }
    }
}

void CallKitBridge::handleNativeAction(const QString& action, const QJsonObject& payload, const QString& callId,
                                       const DirectCallPush& push) {
    // Accept and decline work on any id, as they open the call themselves; end and mute must match
    // the call now held, or a late action would hit a different one.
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

// Needs a group controller; handlePayload() checks for it before calling. Without a cold start
// action the call is simply opened, with no accept or decline set.
void CallKitBridge::handleGroupPayload(const QJsonObject& payload, const GroupCallPush& push) {
    const std::optional<QString> action = textOf(payload.value("nativeAction"_L1));
    GroupCallController::OpenOptions options;
    options.starterName = push.starterName;
    if (payload.value("coldStartCallKit"_L1) != QJsonValue(true) || !action) {
        detach(m_groupCalls->openGroupCall(push.callId, options), u"group call: not opened"_s);
        return;
    }
    const bool current = isCurrentGroupCall(push.callId);
    if (action == "accept"_L1 || action == "decline"_L1) {
        if (action == "decline"_L1) {
            options.starterName.reset();
        }
        options.accept = action == "accept"_L1;
        options.decline = !options.accept;
        options.fromSystemUi = true;
        detach(m_groupCalls->openGroupCall(push.callId, options), u"group call: not opened"_s);
    } else if ((action == "end"_L1 || action == "remoteEnd"_L1) && current) {
        detach(m_groupCalls->leave(), u"group call: not left"_s);
    } else if (action == "mute"_L1 && current && payload.value("muted"_L1).isBool() &&
               payload.value("muted"_L1).toBool() != m_groupCalls->muted()) {
        detach(m_groupCalls->toggleMute(), u"group call: mute not changed"_s);
    }
}

// False without a group controller, so a true result also allows the caller to use m_groupCalls
// unchecked.
bool CallKitBridge::isCurrentGroupCall(const QString& callId) const {
    return m_groupCalls && m_groupCalls->call() && m_groupCalls->call()->id == callId;
}

// The id is taken by value because the coroutine runs on after the caller's text is gone. An
// accepted entry is left alone; an id that is not listed counts as not accepted, so endCall() is
// still asked.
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
        auto bridge = std::make_shared<CallKitBridge>(calls, ref.watch(systemCallRegistryProvider),
                                                      ref.watch(groupCallControllerProvider), ref.watch(callPushInboxProvider),
                                                      ref.watch(callPushSourceProvider));
        // The callback shares ownership, so the bridge still exists when it is disposed. It is
        // registered before start() runs.
        ref.onDispose([bridge] { bridge->dispose(); });
        detach(bridge->start(), u"call: active calls not opened"_s);
        return bridge;
    },
    "callKitBridgeProvider"};

} // namespace ravolin
