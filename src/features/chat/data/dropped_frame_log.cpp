/*
 * Decides for each dropped chat frame whether to write a line or only count it, with separate
 * state per kind. A count is written only along with the next line of its kind.
 */
#include "features/chat/data/dropped_frame_log.h"

#include "core/util/log.h"

namespace ravolin {

namespace {

QString whatOf(DroppedFrameLog::Kind kind) {
    switch (kind) {
    case DroppedFrameLog::Kind::notAnObject:
        return QStringLiteral("chat frame dropped: not a JSON object");
    case DroppedFrameLog::Kind::unknownType:
        return QStringLiteral("chat frame dropped: unknown type");
    }
    return {};
}

} // namespace

DroppedFrameLog::DroppedFrameLog(std::shared_ptr<Clock> clock) : m_clock(std::move(clock)) {}

void DroppedFrameLog::note(Kind kind) {
    // The kind is the array index, so a new kind needs kKinds raised with it.
    Seen& seen = m_seen[int(kind)];
    const QDateTime now = m_clock->now();
    const qint64 sinceLine = seen.lastLine.isValid() ? seen.lastLine.msecsTo(now) : -1;
    // A clock set back writes at once rather than staying quiet until it has caught up.
    if (sinceLine >= 0 && sinceLine < std::chrono::milliseconds(kInterval).count()) {
        // With frames at 0, 10, 59 and 60 seconds, the first writes a line, the next two are
        // counted, and the last writes "2 more".
        ++seen.unwritten;
        return;
    }
    QString line = whatOf(kind);
    if (seen.unwritten > 0) {
        line += QStringLiteral(", %1 more since the last line").arg(seen.unwritten);
    }
    logLine(line);
    seen.lastLine = now;
    seen.unwritten = 0;
}

} // namespace ravolin
