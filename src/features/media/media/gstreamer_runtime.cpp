/*
 * Starts GStreamer once per process and replaces its default debug logger with one that hides URI
 * user info before a line reaches stderr.
 */
#include "features/media/media/gstreamer_runtime.h"

#include <gst/gst.h>

#include <QRegularExpression>

#include <cstdio>
#include <mutex>

namespace ravolin {

namespace {

void writeHiddenUserInfo(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                         gint line, GObject* object, GstDebugMessage* message, gpointer) {
    // Higher levels are more detailed, so a level above the category's threshold was not asked
    // for.
    if (level > gst_debug_category_get_threshold(category)) {
        return;
    }
    gchar* text = gst_debug_log_get_line(category, level, file, function, line, object, message);
    const QByteArray hidden = withUserInfoHidden(QString::fromUtf8(text)).toUtf8();
    // The formatted line belongs to the caller; hidden already holds its own copy.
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

QString withUserInfoHidden(const QString& text) {
    // Never destroyed: GStreamer's threads still log while the process exits, after
    // function statics are gone (a destroyed one made the exit abort).
    static const QRegularExpression* const kUserInfo =
        new QRegularExpression(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^@/\\s]*@"));
    QString hidden = text;
    hidden.replace(*kUserInfo, QStringLiteral("\\1<hidden>@"));
    return hidden;
}

} // namespace ravolin
