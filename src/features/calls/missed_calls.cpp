#include "features/calls/missed_calls.h"

#include "core/state/provider_container.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/calls_api.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_repository_provider.h"

namespace ravolin {

namespace {

std::optional<qint64> signedInUserOf(const SessionState& state) {
    const auto* signedIn = std::get_if<SignedIn>(&state);
    return signedIn ? std::optional<qint64>(signedIn->account.id) : std::nullopt;
}

bool isMissedEndReason(const QString& reason) {
    return reason == QStringLiteral("MISSED") || reason == QStringLiteral("CANCELLED") || reason == QStringLiteral("BUSY");
}

QCoro::Task<QList<DirectCallLogEntry>> readMissedCalls(Ref& ref) {
    const std::shared_ptr<ChatRepository> repository = ref.watch(chatRepositoryProvider);
    if (!repository) {
        co_return {};
    }
    const std::shared_ptr<CallsApi> api = ref.read(callsApiProvider);
    const std::shared_ptr<MissedCallsCache> cache = ref.read(missedCallsCacheProvider);
    const qint64 userId = repository->userId();
    // A missed call this read cannot know of yet reads the list again.
    const QSet<QString> known = missedCallIds(*repository);
    ProviderContainer& container = ref.container();
    const QMetaObject::Connection changed =
        QObject::connect(repository.get(), &ChatRepository::changed, repository.get(), [&container, known, room = repository.get()] {
            if (!missedCallIds(*room).subtract(known).isEmpty()) {
                container.invalidate(missedCallsProvider);
            }
        });
    ref.onDispose([changed] { QObject::disconnect(changed); });

    QList<CallLogEntry> entries;
    try {
        entries = co_await ref.lifetime().guard(api->history(true));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("calls: missed calls not loaded"), std::current_exception());
        co_return cache->listFor(userId).value_or(QList<DirectCallLogEntry>());
    }
    QList<DirectCallLogEntry> missed;
    for (const CallLogEntry& entry : entries) {
        const auto* direct = std::get_if<DirectCallLogEntry>(&entry);
        if (direct && direct->isMissed()) {
            missed.append(*direct);
        }
    }
    cache->store(userId, missed);
    co_return missed;
}

} // namespace

QSet<QString> missedCallIds(const QList<ChatRoom>& rooms, qint64 myUserId) {
    QSet<QString> ids;
    for (const ChatRoom& room : rooms) {
        if (!room.lastMessage || !room.lastMessage->system || !room.lastMessage->system->call) {
            continue;
        }
        const SystemEvent& event = *room.lastMessage->system;
        if (event.call->group || event.actor == myUserId) {
            continue;
        }
        if (isMissedEndReason(event.call->endReason)) {
            ids.insert(event.call->id);
        }
    }
    return ids;
}

QSet<QString> missedCallIds(const ChatRepository& repository) {
    return missedCallIds(repository.rooms(), repository.userId());
}

void MissedCallsCache::setSignedInUser(std::optional<qint64> userId) {
    if (userId != m_userId) {
        m_userId = userId;
        m_list.reset();
    }
}

void MissedCallsCache::store(qint64 userId, QList<DirectCallLogEntry> list) {
    if (m_userId == userId) {
        m_list = std::move(list);
    }
}

std::optional<QList<DirectCallLogEntry>> MissedCallsCache::listFor(qint64 userId) const {
    return m_userId == userId ? m_list : std::nullopt;
}

const Provider<std::shared_ptr<MissedCallsCache>> missedCallsCacheProvider{
    [](Ref& ref) {
        auto cache = std::make_shared<MissedCallsCache>();
        ref.listen(
            sessionControllerProvider,
            [cache](const std::optional<SessionState>&, const SessionState& next) { cache->setSignedInUser(signedInUserOf(next)); },
            true);
        return cache;
    },
    "missedCallsCacheProvider"};

const AsyncProvider<QList<DirectCallLogEntry>> missedCallsProvider{readMissedCalls, "missedCallsProvider"};

} // namespace ravolin
