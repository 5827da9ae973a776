#pragma once

#include "platform/webrtc.h"

#include <QMetaObject>

namespace ravolin {

// Keeps the latest frame of its stream's newest video track; shows nothing for a stream
// without video. Set again with the same stream (its video track may come later), it
// keeps the frame it has.
class GstVideoRenderer final : public RtcVideoRenderer {
    Q_OBJECT
public:
    ~GstVideoRenderer() override;

    QCoro::Task<> initialize() override { co_return; }
    void setSource(std::shared_ptr<RtcMediaStream> stream) override;
    QCoro::Task<> dispose() override;

private:
    std::shared_ptr<RtcMediaStream> m_source;
    QMetaObject::Connection m_frames;
};

} // namespace ravolin
