#include "features/calls/media/gst_device_opening.h"

#include <cerrno>
#include <cstring>

namespace ravolin {

namespace {

// Elements that open a device file report an open refused by its permissions as an
// open error whose debug text is the system's message for the errno, in this
// process's language, as g_strerror gives it.
bool refusedByPermissions(const GError* error, const gchar* debug) {
    const bool openError = error->code == GST_RESOURCE_ERROR_OPEN_READ || error->code == GST_RESOURCE_ERROR_OPEN_WRITE ||
                           error->code == GST_RESOURCE_ERROR_OPEN_READ_WRITE;
    return openError && debug && (std::strstr(debug, g_strerror(EACCES)) || std::strstr(debug, g_strerror(EPERM)));
}

DeviceRefusal refusalOf(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const bool denied = error && error->domain == GST_RESOURCE_ERROR &&
                        (error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED || refusedByPermissions(error, debug));
    g_clear_error(&error);
    g_free(debug);
    return denied ? DeviceRefusal::notAllowed : DeviceRefusal::notReadable;
}

} // namespace

std::optional<DeviceRefusal> openDevices(GstElement* bin) {
    // A bin of its own has no bus: a private one catches what its elements say.
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(bin, bus);
    std::optional<DeviceRefusal> refusal;
    if (gst_element_set_state(bin, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        refusal = DeviceRefusal::notReadable;
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            refusal = refusalOf(message);
            gst_message_unref(message);
        }
        gst_element_set_state(bin, GST_STATE_NULL);
    }
    gst_element_set_bus(bin, nullptr);
    gst_object_unref(bus);
    return refusal;
}

} // namespace ravolin
