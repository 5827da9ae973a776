#include "plugins/keychain_secure_store.h"

#include "core/async/completer.h"
#include "core/async/until.h"

#include <chrono>
#include <memory>
#include <qt6keychain/keychain.h>

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// How long a keychain call may take. A locked keychain asks the user, which takes a few
// seconds; one whose prompt nobody can see (no desktop, no prompter) never answers, and
// sign-in must then end with an error the user can act on, not wait for minutes.
constexpr std::chrono::milliseconds kKeychainTimeout = 15s;

struct DeleteLater {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename Job>
using JobPointer = std::unique_ptr<Job, DeleteLater>;

template <typename Job>
JobPointer<Job> makeJob(const QString& service, const QString& key) {
    JobPointer<Job> job(new Job(service));
    job->setAutoDelete(false);
    // Never store a secret in a plain settings file when no keychain is there.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Runs job to its end; only "no such entry" and success come back, the rest fails.
QCoro::Task<QKeychain::Error> run(QKeychain::Job* job) {
    Completer<void> finished;
    QObject::connect(job, &QKeychain::Job::finished, job, [finished] { finished.complete(); });
    job->start();
    try {
        co_await withTimeout(finished.future(), kKeychainTimeout, sharedQtTimers());
    } catch (const TimedOut&) {
        throw SecureStoreError(QStringLiteral("the keychain did not answer"));
    }
    const QKeychain::Error error = job->error();
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
        throw SecureStoreError(QStringLiteral("keychain error %1").arg(int(error)));
    }
    co_return error;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    if (co_await run(job.get()) == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
}

} // namespace ravolin
