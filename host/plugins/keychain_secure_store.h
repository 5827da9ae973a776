#pragma once

#include "platform/secure_store.h"

#include <QString>

namespace ravolin {

// The secure store on the system keychain through QtKeychain: the Secret Service on
// Linux, the Keychain on macOS. Nothing ever falls back to a plain file.
class KeychainSecureStore final : public SecureStore {
public:
    // service: the name the app's entries are filed under in the keychain.
    explicit KeychainSecureStore(QString service = QStringLiteral("Ravolin"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace ravolin
