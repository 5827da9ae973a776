#pragma once

namespace ravolin {

// The C library keeps freed memory for reuse, per thread group (arena). Pictures decoded
// on worker threads and pages read on the database thread leave holes in the workers'
// arenas that a closed screen's memory then stays stranded in. Both calls do nothing on
// a C library without arenas.

// Lets every thread share one arena instead of each worker taking one of its own, so that
// what one frees the next reuses (small blocks still come from each thread's own cache,
// without the arena's lock). Called at start, before the worker threads are made.
void limitAllocatorArenas();

// Hands the allocator's free pages back to the system, on the worker pool, once the
// current event has been handled: after a screen that held much memory (a long history scrolled through) is gone
// with its children.
void releaseFreeMemorySoon();

} // namespace ravolin
