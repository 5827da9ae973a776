/*
 * Keeps one boolean, in a member for the base class and in the key-value store for the variant,
 * which reads the store on each get instead of caching.
 */
#include "features/auth/data/cleanup_pending_flag.h"

#include "core/settings/key_value_store.h"

namespace ravolin {

namespace {

// Where the flag lives in the key-value store.
const QString kCleanupPendingKey = QStringLiteral("auth.cleanupPending");

} // namespace

QCoro::Task<> CleanupPendingFlag::set(bool value) {
    m_value = value;
    co_return;
}

KeyValueCleanupPendingFlag::KeyValueCleanupPendingFlag(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

bool KeyValueCleanupPendingFlag::get() const {
    // An absent key reads as false, which is why set can remove it instead of storing false.
    return m_store->getBool(kCleanupPendingKey).value_or(false);
}

QCoro::Task<> KeyValueCleanupPendingFlag::set(bool value) {
    if (value) {
        co_await m_store->setBool(kCleanupPendingKey, true);
    } else {
        co_await m_store->remove(kCleanupPendingKey);
    }
}

} // namespace ravolin
