#pragma once

#include "core/async/serial_queue.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

// What the video tools report of a video file. Width and height are those shown: a
// video recorded turned by 90 or 270 degrees has them swapped.
struct VideoInfo {
    QString path;
    int width = 0;
    int height = 0;
    qint64 durationMs = 0;
};

// The video tools behind preparation: media information, compression to a sendable
// MP4, a frame image, and a cache of their own. Each operation answers none when the
// tools cannot do it. This base has no tools at all, which is what the desktop build
// offers: every video is refused as not sendable, and nothing is ever compressed.
class VideoCompressService {
public:
    virtual ~VideoCompressService() = default;

    virtual QCoro::Task<std::optional<VideoInfo>> info(QString path) { co_return std::nullopt; }
    // The compressed copy, already stripped of its metadata.
    virtual QCoro::Task<std::optional<VideoInfo>> compress(QString path) { co_return std::nullopt; }
    // A JPEG of the first frame.
    virtual QCoro::Task<std::optional<QString>> thumbnail(QString path) { co_return std::nullopt; }
    // Cancels the compression that is running.
    virtual QCoro::Task<> reset() { co_return; }
    // Deletes every file the video tools cached.
    virtual QCoro::Task<> clearVideoToolsCache() { co_return; }

    // The compressor runs one compression at a time and refuses a second: every video job
    // on it, from any preparer, waits its turn here. A failed job does not stop the next.
    SerialQueue& jobLine() { return m_jobLine; }

private:
    SerialQueue m_jobLine;
};

inline const Provider<std::shared_ptr<VideoCompressService>> videoCompressServiceProvider{
    [](Ref&) { return std::make_shared<VideoCompressService>(); }, "videoCompressServiceProvider"};

} // namespace ravolin
