#pragma once

#include "core/async/timer_factory.h"
#include "core/util/error.h"

#include <QCoroTask>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QLockFile;
class QLocalSocket;

namespace ravolin {

// The app already runs for this user profile; this start handed over to it.
class AlreadyRunning : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("AlreadyRunning"); }
};

// At most one running app per user profile, so that two never share its databases and
// preferences. The first start holds a lock file in the profile's folder and listens on
// a local socket beside it; a later start finds the lock held, asks the running one to
// raise its window, and ends. A lock left by a process that died is taken over.
class SingleInstance final : public QObject {
public:
    // profileFolder: the app's own data folder, made (0700) when missing.
    SingleInstance(QString profileFolder, TimerFactory& timers);
    ~SingleInstance() override;

    // True when this start holds the profile from now on. Otherwise the running start
    // has been asked to come to the front (as far as it could be reached) and this one
    // must end: false.
    QCoro::Task<bool> claim();

    // Called when a later start asks this one to come to the front.
    void onRaiseRequested(std::function<void()> raise) { m_raise = std::move(raise); }

    // Where the running start listens: the profile folder, or, when that path is too
    // long for a socket address, the user's runtime folder under a name made from it.
    QString socketPath() const;

    // How long a later start tries to reach the running one.
    static constexpr std::chrono::milliseconds kHandOverTimeout{3000};
    // The pause between its attempts (the running one may be starting up).
    static constexpr std::chrono::milliseconds kRetryDelay{100};
    // How long a connection to the running start may take to say what it wants.
    static constexpr std::chrono::milliseconds kRequestTimeout{2000};

private:
    QCoro::Task<bool> askToRaise();
    void listen();
    void serve(QLocalSocket* socket);

    QString m_folder;
    TimerFactory& m_timers;
    std::shared_ptr<QLockFile> m_lock;
    QLocalServer m_server;
    std::function<void()> m_raise;
};

} // namespace ravolin
