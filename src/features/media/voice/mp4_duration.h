#pragma once

#include <QIODevice>
#include <QString>
#include <chrono>
#include <optional>

namespace ravolin {

// The length an MP4 file gives in its movie header ("mvhd" inside "moov"), to the
// microsecond; none when the header gives no length (a zero time scale or duration, or
// a duration of all ones) or one beyond 2^32 s. A malformed file (Mp4Unreadable) or a
// device error (FileSystemError) gives none too; other failures pass on.
std::optional<std::chrono::microseconds> readMp4Duration(QIODevice& file);

// readMp4Duration of the file at path; none when it is missing or cannot be opened.
// Blocking: runs on a worker.
std::optional<std::chrono::microseconds> readMp4Duration(const QString& path);

} // namespace ravolin
