#include "plugins/keychain_secure_store.h"

#include "core/async/completer.h"
#include "core/async/ui_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <qt6keychain/keychain.h>

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// How long a keychain call may take. A locked keychain asks the user, which takes a few
// seconds; one whose prompt nobody can see (no desktop, no prompter) never answers, and
// sign-in must then end with an error the user can act on, not wait for minutes.
constexpr std::chrono::milliseconds kKeychainTimeout = 15s;

// A job owns itself and goes when it has finished: the keychain's answer may come after
// its store is gone (a start that ends at once), and a job deleted while its call is out
// would be called back after it is freed.
template <typename Job>
Job* makeJob(const QString& service, const QString& key) {
    auto* job = new Job(service);
    job->setAutoDelete(false);
    // Never store a secret in a plain settings file when no keychain is there.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// The one thread every store's keychain work runs on. QtKeychain queues its jobs in one
// object of its own that lives on the thread of the first job: were each store to bring a
// thread and end it, the next store's jobs would meet that object on a thread that is
// gone. The thread lives as long as the process; the event loop is stopped at exit.
QThread* keychainThread() {
    static QThread* const thread = [] {
        auto* made = new QThread;
        made->setObjectName(QStringLiteral("keychain"));
        made->start();
        qAddPostRoutine([] {
            keychainThread()->quit();
            keychainThread()->wait();
        });
        return made;
    }();
    return thread;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {
    m_context = new QObject;
    m_context->moveToThread(keychainThread());
}

KeychainSecureStore::~KeychainSecureStore() {
    // Jobs still running end on their own (their callers are gone too).
    m_context->deleteLater();
}

QCoro::Task<KeychainSecureStore::Outcome> KeychainSecureStore::run(std::function<QKeychain::Job*()> make) {
    Completer<Outcome> done;
    QMetaObject::invokeMethod(m_context, [done, make = std::move(make)] {
        QKeychain::Job* job = make();
        QObject::connect(job, &QKeychain::Job::finished, job, [done, job] {
            Outcome outcome{int(job->error()), {}};
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job); read && job->error() == QKeychain::NoError) {
                outcome.text = read->textData();
            }
            job->deleteLater();
            postToUi([done, outcome = std::move(outcome)] { done.complete(outcome); });
        });
        QTimer::singleShot(kKeychainTimeout, job, [done] {
            postToUi([done] {
                done.completeError(std::make_exception_ptr(SecureStoreError(QStringLiteral("the keychain did not answer"))));
            });
        });
        job->start();
    }, Qt::QueuedConnection);
    Outcome outcome = co_await done.future();
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        throw SecureStoreError(QStringLiteral("keychain error %1").arg(outcome.error));
    }
    co_return outcome;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    const Outcome outcome = co_await run([service = m_service, key] {
        return makeJob<QKeychain::ReadPasswordJob>(service, key);
    });
    if (outcome.error == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    co_return outcome.text;
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    co_await run([service = m_service, key, value] {
        auto* job = makeJob<QKeychain::WritePasswordJob>(service, key);
        job->setTextData(value);
        return job;
    });
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    co_await run([service = m_service, key] {
        return makeJob<QKeychain::DeletePasswordJob>(service, key);
    });
}

} // namespace ravolin
