#include "app/single_instance.h"

#include "core/async/completer.h"
#include "core/async/until.h"
#include "core/async/worker_pool.h"
#include "core/util/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace ravolin {

namespace {

// What a later start sends, and what the running one answers once it has raised its window.
const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kRaised = QByteArrayLiteral("ok\n");
// Longest socket address the system takes (sun_path, with its final zero).
constexpr qsizetype kMaxSocketPath = 100;

// Makes the folder (only its owner may enter) and tries the lock; runs on a worker.
bool lockProfile(const QString& folder, const std::shared_ptr<QLockFile>& lock) {
    if (!QDir().mkpath(folder)) {
        throw StateError(QStringLiteral("the app's data folder cannot be made"));
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A running app's lock never goes stale by age; one whose process is gone does.
    lock->setStaleLockTime(0);
    return lock->tryLock(0);
}

} // namespace

SingleInstance::SingleInstance(QString profileFolder, TimerFactory& timers)
    : m_folder(std::move(profileFolder)), m_timers(timers),
      m_lock(std::make_shared<QLockFile>(m_folder + QStringLiteral("/instance.lock"))) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            serve(socket);
        }
    });
}

SingleInstance::~SingleInstance() {
    m_server.close();
    // The lock file goes with the lock: unlocking is a single unlink.
    m_lock->unlock();
}

QString SingleInstance::socketPath() const {
    const QString beside = m_folder + QStringLiteral("/instance.sock");
    if (beside.toUtf8().size() < kMaxSocketPath) {
        return beside;
    }
    const QByteArray name = QCryptographicHash::hash(m_folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/ravolin-") +
           QString::fromLatin1(name) + QStringLiteral(".sock");
}

QCoro::Task<bool> SingleInstance::claim() {
    const QString folder = m_folder;
    const std::shared_ptr<QLockFile> lock = m_lock;
    if (co_await runOnWorker([folder, lock] { return lockProfile(folder, lock); })) {
        listen();
        co_return true;
    }
    if (!co_await askToRaise()) {
        logLine(QStringLiteral("another start holds the profile and did not answer"));
    }
    co_return false;
}

void SingleInstance::listen() {
    // A socket file left by a start that died; the lock says none runs now.
    QLocalServer::removeServer(socketPath());
    if (!m_server.listen(socketPath())) {
        // The profile is still held: a later start then ends without reaching this one.
        logLine(QStringLiteral("single instance: the hand-over socket could not be opened"));
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    socket->setParent(this);
    socket->setReadBufferSize(kRaise.size());
    const auto timeout = std::shared_ptr<Timer>(m_timers.start(kRequestTimeout, [socket] { socket->abort(); }));
    connect(socket, &QLocalSocket::disconnected, socket, [socket, timeout] {
        timeout->cancel();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->bytesAvailable() < kRaise.size()) {
            return;
        }
        if (socket->read(kRaise.size()) == kRaise && m_raise) {
            m_raise();
        }
        socket->write(kRaised);
        socket->disconnectFromServer();
    });
}

QCoro::Task<bool> SingleInstance::askToRaise() {
    const QString path = socketPath();
    const int attempts = static_cast<int>(kHandOverTimeout / kRetryDelay);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            co_await m_timers.delay(kRetryDelay);
        }
        QLocalSocket socket;
        Completer<bool> answered;
        connect(&socket, &QLocalSocket::readyRead, &socket, [&socket, answered] {
            if (socket.bytesAvailable() >= kRaised.size()) {
                answered.complete(socket.read(kRaised.size()) == kRaised);
            }
        });
        connect(&socket, &QLocalSocket::errorOccurred, &socket, [answered] { answered.complete(false); });
        connect(&socket, &QLocalSocket::connected, &socket, [&socket] { socket.write(kRaise); });
        socket.connectToServer(path);
        try {
            if (co_await withTimeout(answered.future(), kRequestTimeout, m_timers)) {
                co_return true;
            }
        } catch (const TimedOut&) {
            socket.abort();
        }
    }
    co_return false;
}

} // namespace ravolin
