#pragma once

#include "core/util/export.h"
#include "features/media/video_player.h"

// The entry of the media library for videos, looked up by name when the library is
// opened: fills in the factory of Qt Multimedia's player.
extern "C" RAVOLIN_EXPORT void ravolin_video_media_factory(ravolin::VideoPlayerFactory* factory);
