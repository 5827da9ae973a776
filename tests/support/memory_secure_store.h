#pragma once

#include "core/async/completer.h"
#include "platform/secure_store.h"

#include <QMap>
#include <optional>

namespace ravolin::test {

// A secure store in memory, for tests that do not test the store itself. It can be
// told to fail, and to hold its writes until released.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QMap<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    int writeCount = 0;

    // Writes started from now on wait (unapplied) until releaseWrites().
    void holdWrites();
    void releaseWrites();

private:
    std::optional<Completer<void>> m_writeGate;
};

} // namespace ravolin::test
