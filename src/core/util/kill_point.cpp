#include "core/util/kill_point.h"

#include "build_settings.h"

#include <QByteArray>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace ravolin {

namespace {

// The point and pass the kill test asked for, read once: the points are reached from the
// UI thread and the database thread alike.
struct KillRequest {
    QByteArray point;
    int pass = 0;
};

KillRequest requested() {
    if constexpr (build::kReleaseBuild) {
        return {};
    }
    const QByteArray value = qgetenv("RAVOLIN_KILL_AT");
    const qsizetype colon = value.lastIndexOf(':');
    if (colon <= 0) {
        return {};
    }
    bool ok = false;
    const int pass = value.mid(colon + 1).toInt(&ok);
    return ok && pass > 0 ? KillRequest{value.left(colon), pass} : KillRequest{};
}

} // namespace

void killPoint(const char* point) {
    static const KillRequest request = requested();
    static std::atomic<int> passes{0};
    if (request.pass == 0 || request.point != point) {
        return;
    }
    if (passes.fetch_add(1) + 1 != request.pass) {
        return;
    }
    ::kill(::getpid(), SIGKILL);
    // Nothing after the point may run while the signal is on its way.
    for (;;) {
        ::pause();
    }
}

} // namespace ravolin
