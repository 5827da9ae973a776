/*
 * Stores in the caller's object, which must not be null, a function making a new QtVideoPlayer per
 * call.
 */
#include "features/media/video/media/video_media_entry.h"

#include "features/media/video/media/qt_video_player.h"

extern "C" void ravolin_video_media_factory(ravolin::VideoPlayerFactory* factory) {
    *factory = [](const QUrl& url) -> std::unique_ptr<ravolin::VideoPlayer> { return std::make_unique<ravolin::QtVideoPlayer>(url); };
}
