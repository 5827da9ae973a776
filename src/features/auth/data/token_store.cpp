/*
 * Reads, writes and deletes the refresh token through the secure store and passes each change to
 * listeners. Listeners live in a shared block, so a running coroutine or an unlink function does
 * not depend on the TokenStore itself.
 */
#include "features/auth/data/token_store.h"

#include "platform/secure_store.h"

namespace ravolin {

TokenStore::TokenStore(std::shared_ptr<SecureStore> store) : m_store(std::move(store)) {}

QCoro::Task<std::optional<QString>> TokenStore::readStoredRefreshToken() {
    auto store = m_store;
    co_return co_await store->read(kRefreshTokenKey);
}

QCoro::Task<> TokenStore::writeRefreshToken(QString refreshToken) {
    // Held by value: the store may go away while the write runs.
    auto store = m_store;
    auto listeners = m_listeners;
    co_await store->write(kRefreshTokenKey, refreshToken);
    // Reached only when the write succeeded; a store failure propagates and the listeners hear
    // nothing.
    listeners->tell(refreshToken);
}

QCoro::Task<> TokenStore::deleteRefreshToken() {
    auto store = m_store;
    auto listeners = m_listeners;
    co_await store->remove(kRefreshTokenKey);
    listeners->tell(std::nullopt);
}

CancelToken::Unlink TokenStore::listen(Listener listener) {
    const quint64 id = m_listeners->nextId++;
    m_listeners->byId.emplace(id, std::move(listener));
    // Held weakly so that unlinking after the store is gone does nothing.
    std::weak_ptr<Listeners> weak = m_listeners;
    return [weak, id] {
        if (auto listeners = weak.lock()) {
            listeners->byId.erase(id);
        }
    };
}

void TokenStore::Listeners::tell(const std::optional<QString>& value) const {
    // A snapshot: a listener may remove itself or others.
    const auto snapshot = byId;
    // A listener removed during this round is still called once from the snapshot.
    for (const auto& [id, listener] : snapshot) {
        listener(value);
    }
}

} // namespace ravolin
