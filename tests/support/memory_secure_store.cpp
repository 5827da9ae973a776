/*
 * Serves reads, writes and removals from a map, with switches that make each of them throw and a
 * gate that suspends writes.
 */
#include "support/memory_secure_store.h"

namespace ravolin::test {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    if (failReads) {
        throw SecureStoreError(QStringLiteral("read refused"));
    }
    co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value) {
    if (m_writeGate) {
        // The coroutine holds its own future, since releaseWrites() destroys the gate's completer
        // while writes may still be resuming.
        const SharedFuture<void> gate = m_writeGate->future();
        co_await gate;
    }
    // Checked after the gate, so a held write can still be made to fail before its release.
    if (failWrites) {
        throw SecureStoreError(QStringLiteral("write refused"));
    }
    ++writeCount;
    values.insert(key, value);
}

QCoro::Task<> MemorySecureStore::remove(QString key) {
    if (failRemoves) {
        throw SecureStoreError(QStringLiteral("remove refused"));
    }
    values.remove(key);
    co_return;
}

void MemorySecureStore::holdWrites() {
    m_writeGate.emplace();
}

void MemorySecureStore::releaseWrites() {
    if (m_writeGate) {
        m_writeGate->complete();
        m_writeGate.reset();
    }
}

} // namespace ravolin::test
