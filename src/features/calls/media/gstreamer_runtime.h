#pragma once

namespace ravolin {

// Initialises GStreamer once, on the first call: the media stack is loaded when a call
// first needs it, not at start-up. GStreamer's own debug output then goes through a
// writer that hides the user-info part of URIs, where TURN credentials travel.
void ensureGStreamer();

} // namespace ravolin
