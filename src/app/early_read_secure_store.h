#pragma once

#include "core/async/completer.h"
#include "platform/secure_store.h"

#include <memory>
#include <optional>

namespace ravolin {

// The host's secure store with one key's read asked for ahead: the start asks the
// keychain for the stored session at once, beside the font faces and the profile's
// claim, and the first reader of that key (the session restore) takes that answer, or
// its failure, instead of asking again after them. A write or removal of the key before
// then drops the early answer, so that no reader sees a value older than the last change.
// Every other call goes to the store as it is. UI thread only.
class EarlyReadSecureStore final : public SecureStore {
public:
    // Starts the read of key on store.
    EarlyReadSecureStore(std::shared_ptr<SecureStore> store, QString key);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    void forgetEarlyRead(const QString& key);

    std::shared_ptr<SecureStore> m_store;
    QString m_key;
    // Until the key's first reader takes it, or the key changes.
    std::optional<SharedFuture<std::optional<QString>>> m_early;
};

} // namespace ravolin
