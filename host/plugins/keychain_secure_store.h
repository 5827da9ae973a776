#pragma once

#include "platform/secure_store.h"

#include <QString>
#include <functional>

class QObject;

namespace QKeychain {
class Job;
}

namespace ravolin {

// The secure store on the system keychain through QtKeychain: the Secret Service on
// Linux, the Keychain on macOS. Nothing ever falls back to a plain file.
//
// The keychain's work (loading the Secret Service client, opening an encrypted session,
// which costs a key exchange, and every call after) runs on one keychain thread, never
// on the UI thread. The session opens with the store's first call: the start asks for
// the stored session at once, and the keychain runs its calls one after another, so a
// lookup made only to open the session would hold that answer up by a round trip.
class KeychainSecureStore final : public SecureStore {
public:
    // service: the name the app's entries are filed under in the keychain.
    explicit KeychainSecureStore(QString service = QStringLiteral("Ravolin"));
    ~KeychainSecureStore() override;
    KeychainSecureStore(const KeychainSecureStore&) = delete;
    KeychainSecureStore& operator=(const KeychainSecureStore&) = delete;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    // How a finished job ended, with the text a read found.
    struct Outcome {
        int error = 0;
        QString text;
    };
    // Makes a job with make on the keychain thread, runs it there and answers how it
    // ended on the UI thread; fails with SecureStoreError unless it succeeded or found
    // no entry.
    QCoro::Task<Outcome> run(std::function<QKeychain::Job*()> make);

    QString m_service;
    // Lives on the keychain thread: the parent of its jobs.
    QObject* m_context = nullptr;
};

} // namespace ravolin
