#pragma once

#include "core/async/clock.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <memory>

namespace ravolin {

// The log lines of incoming chat socket frames that are dropped: one line per kind at
// most once a minute, carrying how many of that kind went since its last line, so that a
// server sending garbage cannot flood the log. The frame's text never reaches a line.
class DroppedFrameLog {
public:
    enum class Kind {
        // A text that is not a JSON object (or a binary frame).
        notAnObject,
        // A JSON object whose "type" no handler knows.
        unknownType,
    };
    static constexpr int kKinds = 2;
    // Least time between two lines of one kind.
    static constexpr std::chrono::seconds kInterval{60};

    explicit DroppedFrameLog(std::shared_ptr<Clock> clock);

    void note(Kind kind);

private:
    struct Seen {
        QDateTime lastLine;
        // Dropped since the last line and not yet written.
        qint64 unwritten = 0;
    };

    std::shared_ptr<Clock> m_clock;
    Seen m_seen[kKinds];
};

} // namespace ravolin
