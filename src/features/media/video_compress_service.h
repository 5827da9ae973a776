#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <memory>

namespace ravolin {

// Compresses videos before upload. The desktop build's video tools keep no cache of
// their own yet, so clearing it has nothing to delete.
class VideoCompressService {
public:
    virtual ~VideoCompressService() = default;

    // Deletes every file the video tools cached.
    virtual QCoro::Task<> clearVideoToolsCache() { co_return; }
};

inline const Provider<std::shared_ptr<VideoCompressService>> videoCompressServiceProvider{
    [](Ref&) { return std::make_shared<VideoCompressService>(); }, "videoCompressServiceProvider"};

} // namespace ravolin
