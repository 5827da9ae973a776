/*
 * Remembers one group call session, a call id with its session id, so that it can be read back
 * later. A save replaces the pair before it, and clearing leaves none. The pair lives in the
 * key-value store when that is available and otherwise in memory, which callers cannot tell apart
 * through the interface.
 */
#include "features/calls/group_call_session_store.h"

#include "core/settings/settings_providers.h"

#include <QJsonArray>

namespace ravolin {

// The ids are taken by value so that the coroutine owns them across its suspension.
QCoro::Task<> KeyValueGroupCallSessionStore::save(QString callId, QString sessionId) {
    co_await m_store->setValue(kKey, QJsonArray{callId, sessionId});
}

std::optional<StoredGroupCallSession> KeyValueGroupCallSessionStore::read() const {
    const QJsonValue kept = m_store->value(kKey);
    // Any value that is not an array of exactly two items counts as no stored session.
    if (!kept.isArray() || kept.toArray().size() != 2) {
        return std::nullopt;
    }
    const QJsonArray pair = kept.toArray();
    // The order must match save(): call id first. An item that is not a string becomes an empty
    // one.
    return StoredGroupCallSession{pair.at(0).toString(), pair.at(1).toString()};
}

QCoro::Task<> KeyValueGroupCallSessionStore::clear() {
    co_await m_store->remove(kKey);
}

QCoro::Task<> MemoryGroupCallSessionStore::save(QString callId, QString sessionId) {
    m_session = StoredGroupCallSession{std::move(callId), std::move(sessionId)};
    co_return;
}

QCoro::Task<> MemoryGroupCallSessionStore::clear() {
    m_session.reset();
    co_return;
}

std::shared_ptr<GroupCallSessionStore> createGroupCallSessionStore(Ref& ref) {
    std::shared_ptr<KeyValueStore> store;
    try {
        store = ref.watch(sharedPreferencesProvider);
    } catch (...) {
        // A run without the key-value store (it failed to open) still leaves its sessions.
    }
    // A store that threw and one that came back null both end here; a session kept in memory is
    // lost with the object.
    if (!store) {
        return std::make_shared<MemoryGroupCallSessionStore>();
    }
    return std::make_shared<KeyValueGroupCallSessionStore>(store);
}

} // namespace ravolin
