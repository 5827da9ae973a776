#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

// Where a post's videos come from: the gallery or the camera, one file each; none when
// the user cancelled. The composer offers them only on a device that can capture video.
class ComposeVideoPicker {
public:
    virtual ~ComposeVideoPicker() = default;
    virtual QCoro::Task<std::optional<QString>> pickVideoFromGallery() { co_return std::nullopt; }
    // A recording of at most kMaxRecordingSeconds.
    virtual QCoro::Task<std::optional<QString>> recordVideo() { co_return std::nullopt; }

    // The longest recording, in seconds.
    static constexpr int kMaxRecordingSeconds = 180;
};

// The desktop prepares no video (it has no compressor), so its picker offers none.
inline const Provider<std::shared_ptr<ComposeVideoPicker>> composeVideoPickerProvider{
    [](Ref&) { return std::make_shared<ComposeVideoPicker>(); }, "composeVideoPickerProvider"};

} // namespace ravolin
