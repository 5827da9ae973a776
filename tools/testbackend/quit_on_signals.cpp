#include "quit_on_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ravolin::testbackend {

namespace {

// The signal handler's end and the event loop's end of one socket pair.
int quitSignalSockets[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    // Only what is safe inside a signal handler: the event loop reads the byte and quits.
    [[maybe_unused]] const ssize_t written = ::write(quitSignalSockets[0], &byte, 1);
}

} // namespace

void quitOnTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitSignalSockets) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(quitSignalSockets[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace ravolin::testbackend
