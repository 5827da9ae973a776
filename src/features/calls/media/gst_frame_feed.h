#pragma once

#include "core/async/lifetime.h"

#include <gst/gst.h>

#include <QImage>
#include <QObject>
#include <memory>

namespace ravolin {

// The frames of an appsink that keeps one buffer and drops it for a newer one, brought
// to the UI thread through postToUi one at a time: while a frame waits there, newer
// ones only replace it in the sink. Each becomes a QImage over the buffer's memory,
// which it holds until the image goes. The sink must give BGRx frames.
class GstFrameFeed final : public QObject {
    Q_OBJECT
public:
    // Takes a reference to appsink and becomes its only reader.
    explicit GstFrameFeed(GstElement* appsink);
    ~GstFrameFeed() override;

    // The appsink's description: keep one frame, drop older ones, never wait for the clock.
    static const char* sinkDescription();

signals:
    void frame(const QImage& image);

private:
    struct Shared;

    void pull();

    GstElement* m_sink;
    std::shared_ptr<Shared> m_shared;
    // Last: cut before the sink is let go.
    Lifetime m_lifetime;
};

} // namespace ravolin
