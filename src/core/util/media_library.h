#pragma once

namespace ravolin {

// The media library, libRavolinCallMedia.so (GStreamer, webrtcbin, libnice, Qt
// Multimedia), lies beside the app library and is opened the first time calls, voice
// messages or videos need media, so that start-up maps none of it. Answers the named entry of the
// library, or null when it cannot be opened or lacks it. Opens the library once per
// process (a failed open is tried again next time) and keeps it open: GStreamer cannot
// be unloaded. Blocking, safe on any thread: call it on the worker pool.
void* mediaLibraryEntry(const char* name);

} // namespace ravolin
