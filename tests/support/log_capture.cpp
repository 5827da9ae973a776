/*
 * Diverts Qt's log messages into the living capture's list. They are not passed on to the previous
 * handler, so captured lines do not reach the usual log output.
 */
#include "support/log_capture.h"

#include <QtGlobal>

namespace ravolin::test {

namespace {
QStringList* g_target = nullptr;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_target) {
        g_target->append(message);
    }
    Q_UNUSED(type);
    Q_UNUSED(context);
}
} // namespace

LogCapture::LogCapture() {
    g_target = &m_lines;
    g_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture() {
    // The old handler returns before the target is cleared, while the list the target points to
    // still exists.
    qInstallMessageHandler(g_previous);
    g_target = nullptr;
}

bool LogCapture::contains(const QString& fragment) const {
    for (const QString& line : m_lines) {
        if (line.contains(fragment)) {
            return true;
        }
    }
    return false;
}

} // namespace ravolin::test
