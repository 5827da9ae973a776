#pragma once

// The app library is built with hidden visibility: the loader of the host program has
// only what carries this mark to bind, and the compiler calls everything else
// directly. Marked are what the host program and the call media library use.
#define RAVOLIN_EXPORT __attribute__((visibility("default")))
