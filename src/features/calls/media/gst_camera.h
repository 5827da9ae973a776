#pragma once

#include "features/calls/media/call_media_settings.h"

#include <gst/gst.h>

#include <QList>
#include <QString>
#include <memory>

namespace ravolin {

// One camera of a call: what makes its source element, from a description of the
// settings or from a device GStreamer's device monitor found.
class GstCamera {
public:
    static GstCamera ofDescription(QString description);
    // Takes a reference to device.
    static GstCamera ofDevice(GstDevice* device);

    // A new source element with its own reference (not floating), or null when it
    // cannot be made. Opening the device is left to the caller.
    GstElement* createSource() const;

private:
    QString m_description;
    std::shared_ptr<GstDevice> m_device;
};

// The cameras a call may use, the first being the one it starts with: those of the
// settings when they name any, else the video sources the device monitor lists,
// PipeWire's when it lists any (where PipeWire runs, it is the desktop's way to the
// cameras), else the others (V4L2). Blocks while the monitor asks its providers: call it on the worker pool.
QList<GstCamera> listCameras(const CallMediaSettings& settings);

} // namespace ravolin
