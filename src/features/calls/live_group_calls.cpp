/*
 * Keeps the live group calls by room from two sources: full lists fetched by load() and single
 * frames from the call signal channel. build() connects both to the channel and starts empty.
 * Frames change the state at once and are also recorded in m_overrides, which load() replays over
 * its list. m_loadGeneration lets only the latest load publish, and m_endedIds keeps finished
 * calls out on both paths.
 */
#include "features/calls/live_group_calls.h"

#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/state/provider_container.h"
#include "core/util/log.h"
#include "features/calls/call_providers.h"
#include "features/calls/group_calls_api.h"

#include <QMetaObject>

namespace ravolin {

using namespace Qt::StringLiterals;

QMap<qint64, GroupCall> LiveGroupCalls::build() {
    // A load still waiting from an earlier build sees another generation and drops its result.
    ++m_loadGeneration;
    m_overrides.clear();
    m_container = &ref().container();
    const std::optional<CallSignalContext> context = ref().watch(callSignalContextProvider);
    if (!context) {
        // With no api, load() returns early.
        m_api.reset();
        return {};
    }
    m_api = ref().watch(groupCallsApiProvider);
    const std::shared_ptr<CallSignalChannel> channel = context->channel;
    const QMetaObject::Connection frames =
        QObject::connect(channel.get(), &CallSignalChannel::callFrame, channel.get(), [this](const QJsonObject& frame) {
            onCallFrame(frame);
        });
    const QMetaObject::Connection online =
        QObject::connect(channel.get(), &CallSignalChannel::onlineChanged, channel.get(), [this](bool now) {
            if (now) {
                detach(load(), u"group calls: live not loaded"_s);
            }
        });
    // The lambdas hold this, but their context object is the channel, so Qt would keep them
    // connected after this notifier is done with them.
    ref().onDispose([frames, online] {
        QObject::disconnect(frames);
        QObject::disconnect(online);
    });
    // A channel that is already online may send no change to start the load. It is posted so that
    // build() returns its empty map first, and skipped if another load or build has begun by then.
    if (channel->isOnline()) {
        const int generation = m_loadGeneration;
        postMicrotask([this, generation, alive = lifetime().token()] {
            if (!alive.isCancelled() && generation == m_loadGeneration) {
                detach(load(), u"group calls: live not loaded"_s);
            }
        });
    }
    return {};
}

QCoro::Task<> LiveGroupCalls::load() {
    const int g = ++m_loadGeneration;
    m_overrides.clear();
    // The local copy keeps the api alive across the wait, even if build() resets m_api meanwhile.
    const std::shared_ptr<GroupCallsApi> api = m_api;
    if (!api) {
        co_return;
    }
    QList<GroupCallResponse> calls;
    try {
        calls = co_await lifetime().guard(api->live());
    } catch (const LifetimeEnded&) {
        // Passed on before the general handler, as the notifier's lifetime is over and its members
        // must not be touched. Other failures are logged and leave the state as it was.
        throw;
    } catch (...) {
        logFailure(u"group calls: live not loaded"_s, std::current_exception());
        co_return;
    }
    if (g != m_loadGeneration) {
        co_return;
    }
    // Read after the wait, so it includes frames applied meanwhile.
    const QMap<qint64, GroupCall> current = state();
    QMap<qint64, GroupCall> next;
    for (const GroupCallResponse& response : calls) {
        const GroupCall& call = response.groupCall;
        if (call.isEnded() || m_endedIds.contains(call.id)) {
            continue;
        }
        const auto known = current.constFind(call.roomId);
        // For the same call the higher revision stays: known rev 7 beats loaded rev 5, while equal
        // revisions take the loaded one. A different call id takes the loaded call.
        const bool keepKnown = known != current.cend() && known->id == call.id && (known->isEnded() || known->rev > call.rev);
        next.insert(call.roomId, keepKnown ? *known : call);
    }
    // Replayed in order of arrival, so the last frame for a room decides: an update followed by an
    // end leaves the room without a call.
    for (const auto& [roomId, call] : std::exchange(m_overrides, {})) {
        if (call) {
            next.insert(roomId, *call);
        } else {
            next.remove(roomId);
        }
    }
    setState(next);
    if (m_container->exists(groupCallControllerProvider)) {
        if (const std::shared_ptr<GroupCallController> controller = m_container->read(groupCallControllerProvider)) {
            // Gets the list as loaded, not the merged map, so calls skipped above are still in it.
            controller->applyLiveList(calls);
        }
    }
}

const std::optional<GroupCall>* LiveGroupCalls::overrideOf(qint64 roomId) const {
    // Searched from the back, because a room can have several entries and the newest counts.
    for (auto entry = m_overrides.crbegin(); entry != m_overrides.crend(); ++entry) {
        if (entry->first == roomId) {
            return &entry->second;
        }
    }
    return nullptr;
}

void LiveGroupCalls::onCallFrame(const QJsonObject& frame) {
    const QString type = frame.value("type"_L1).toString();
    if ((type != "call.group.updated"_L1 && type != "call.group.ring"_L1 && type != "call.group.ended"_L1) ||
        !frame.value("call"_L1).isObject()) {
        return;
    }
    const std::optional<GroupCall> call = groupCallOfFrame(frame, u"group calls"_s);
    if (!call) {
        return;
    }
    QMap<qint64, GroupCall> next = state();
    const auto known = next.constFind(call->roomId);
    const std::optional<GroupCall> current = known != next.cend() ? std::optional<GroupCall>(*known) : std::nullopt;
    if (type == "call.group.ended"_L1 || call->isEnded()) {
        // Remembered before the check that may return, so a late update of this call is refused
        // even when its end changes nothing here.
        rememberEndedCall(m_endedIds, call->id, kEndedIds);
        const std::optional<GroupCall>* recorded = overrideOf(call->roomId);
        const bool recordedIsThis = recorded && *recorded && (*recorded)->id == call->id;
        // The end of one call must not remove another: if the room shows call B, a late end of
        // call A is ignored.
        if (current && current->id != call->id && !recordedIsThis) {
            return;
        }
        m_overrides << std::pair(call->roomId, std::nullopt);
        next.remove(call->roomId);
    } else {
        // Frames can arrive late or twice; only one newer than the shown call passes.
        if (m_endedIds.contains(call->id) || !GroupCall::isNewer(*call, current)) {
            return;
        }
        m_overrides << std::pair(call->roomId, call);
        next.insert(call->roomId, *call);
    }
    setState(next);
}

} // namespace ravolin
