/*
 * Lists the cameras a call may use and turns one into a GStreamer source element. listCameras
 * wraps each candidate in a GstCamera, which holds either a description or a device, and
 * createSource later builds the element from whichever is set.
 */
#include "features/calls/media/gst_camera.h"

namespace ravolin {

namespace {

// The factory name of the element a device makes ("pipewiresrc", "v4l2src").
QString sourceFactoryOf(GstDevice* device) {
    GstElement* element = gst_device_create_element(device, nullptr);
    if (!element) {
        // An empty name never equals "pipewiresrc", so listCameras puts such a device among the
        // others.
        return QString();
    }
    // A new element's reference is floating; sinking it makes it ours, to be dropped below.
    gst_object_ref_sink(element);
    GstElementFactory* factory = gst_element_get_factory(element);
    const QString name = factory ? QString::fromLatin1(GST_OBJECT_NAME(factory)) : QString();
    gst_object_unref(element);
    return name;
}

} // namespace

GstCamera GstCamera::ofDescription(QString description) {
    GstCamera camera;
    camera.m_description = std::move(description);
    return camera;
}

GstCamera GstCamera::ofDevice(GstDevice* device) {
    GstCamera camera;
    // Copies of the camera share this one reference, and the last to go drops it.
    camera.m_device = std::shared_ptr<GstDevice>(GST_DEVICE(gst_object_ref(device)), [](GstDevice* held) { gst_object_unref(held); });
    return camera;
}

GstElement* GstCamera::createSource() const {
    GstElement* source = nullptr;
    if (m_device) {
        source = gst_device_create_element(m_device.get(), nullptr);
    } else {
        GError* error = nullptr;
        // TRUE gives the bin ghost pads for its unlinked pads, so it links like a single element.
        source = gst_parse_bin_from_description(m_description.toUtf8().constData(), TRUE, &error);
        g_clear_error(&error);
    }
    if (source) {
        gst_object_ref_sink(source);
    }
    return source;
}

QList<GstCamera> listCameras(const CallMediaSettings& settings) {
    QList<GstCamera> cameras;
    if (!settings.videoSources.isEmpty()) {
        for (const QString& description : settings.videoSources) {
            cameras << GstCamera::ofDescription(description);
        }
        return cameras;
    }
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    GstCaps* raw = gst_caps_new_empty_simple("video/x-raw");
    gst_device_monitor_add_filter(monitor, "Video/Source", raw);
    gst_caps_unref(raw);
    QList<GstCamera> pipeWire;
    QList<GstCamera> others;
    // When the monitor does not start, both lists stay empty and so does the answer.
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* item = devices; item; item = item->next) {
            GstDevice* device = GST_DEVICE(item->data);
            (sourceFactoryOf(device) == QLatin1StringView("pipewiresrc") ? pipeWire : others) << GstCamera::ofDevice(device);
        }
        // Frees the list's own references; each GstCamera keeps its device through the one it
        // took.
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    // With one PipeWire device and two others, only the one is returned.
    return pipeWire.isEmpty() ? others : pipeWire;
}

} // namespace ravolin
