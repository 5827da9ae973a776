/*
 * Builds the GStreamer call stack from the media settings and passes it back through the caller's
 * pointer.
 */
#include "features/calls/media/call_media_entry.h"

#include "features/calls/media/call_media_settings.h"
#include "features/calls/media/gst_web_rtc_stack.h"

extern "C" void ravolin_call_media_create_stack(std::shared_ptr<ravolin::WebRtcStack>* stack) {
    *stack = std::make_shared<ravolin::GstWebRtcStack>(ravolin::CallMediaSettings::fromBuildSettings());
}
