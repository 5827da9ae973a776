#include "features/calls/media/gstreamer_runtime.h"

#include "features/calls/media/ice_server_uris.h"

#include <gst/gst.h>

#include <cstdio>
#include <mutex>

namespace ravolin {

namespace {

void writeHiddenUserInfo(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                         gint line, GObject* object, GstDebugMessage* message, gpointer) {
    if (level > gst_debug_category_get_threshold(category)) {
        return;
    }
    gchar* text = gst_debug_log_get_line(category, level, file, function, line, object, message);
    const QByteArray hidden = withUserInfoHidden(QString::fromUtf8(text)).toUtf8();
    g_free(text);
    std::fputs(hidden.constData(), stderr);
}

} // namespace

void ensureGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        gst_debug_add_log_function(writeHiddenUserInfo, nullptr, nullptr);
        gst_debug_remove_log_function(gst_debug_log_default);
    });
}

} // namespace ravolin
