#pragma once

#include <QString>

namespace ravolin {

// Initialises GStreamer once, on the first call: the media stack is loaded when a call
// first needs it, not at start-up. GStreamer's own debug output then goes through a
// writer that hides the user-info part of URIs, where TURN credentials travel.
void ensureGStreamer();

// A text with the user-info part of every URI ("scheme://user:secret@") hidden, for
// text that may carry a TURN URI on its way to a log.
QString withUserInfoHidden(const QString& text);

} // namespace ravolin
