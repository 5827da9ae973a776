#pragma once

namespace ravolin {

// A named moment of a data path where the chat kill test may end the process, so that its
// kills land inside a store transaction, between a frame and its acknowledgement or in
// the middle of an upload instead of only where random timing happens to put them.
//
// The test names one point and a pass in RAVOLIN_KILL_AT ("<point>:<pass>"): the process
// ends with SIGKILL when that point is reached for the pass-th time. Without the variable
// every call returns at once; a release build never reads it, so nothing can make a
// shipped app kill itself.
void killPoint(const char* point);

} // namespace ravolin
