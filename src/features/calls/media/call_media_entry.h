#pragma once

#include "core/util/export.h"
#include "platform/webrtc.h"

#include <memory>

// The one function of libRavolinCallMedia.so, looked up by name when the library is
// opened: a new WebRTC stack on GStreamer with the run-time media settings.
extern "C" RAVOLIN_EXPORT void ravolin_call_media_create_stack(std::shared_ptr<ravolin::WebRtcStack>* stack);
