#include "app/early_read_secure_store.h"

namespace ravolin {

EarlyReadSecureStore::EarlyReadSecureStore(std::shared_ptr<SecureStore> store, QString key)
    : m_store(std::move(store)), m_key(std::move(key)), m_early(share(m_store->read(m_key))) {}

QCoro::Task<std::optional<QString>> EarlyReadSecureStore::read(QString key) {
    if (key == m_key && m_early) {
        const SharedFuture<std::optional<QString>> early = *m_early;
        // One reader only: a later read asks the store, which may have changed since.
        m_early.reset();
        return early.wait();
    }
    return m_store->read(std::move(key));
}

QCoro::Task<> EarlyReadSecureStore::write(QString key, QString value) {
    forgetEarlyRead(key);
    return m_store->write(std::move(key), std::move(value));
}

QCoro::Task<> EarlyReadSecureStore::remove(QString key) {
    forgetEarlyRead(key);
    return m_store->remove(std::move(key));
}

void EarlyReadSecureStore::forgetEarlyRead(const QString& key) {
    if (key == m_key) {
        m_early.reset();
    }
}

} // namespace ravolin
