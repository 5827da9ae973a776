#include "core/util/allocator_memory.h"

#include "core/async/worker_pool.h"

#include <QCoreApplication>
#include <QMetaObject>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ravolin {

namespace {

#if defined(__GLIBC__)
// Arenas at most: one for every thread. With a second one that the workers share, a
// closed room still left up to 10 MB stranded in it.
constexpr int kMaxArenas = 1;
#endif

} // namespace

void limitAllocatorArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kMaxArenas);
#endif
}

void releaseFreeMemorySoon() {
#if defined(__GLIBC__)
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // Queued, so that the screen's children deleted later are gone first; the trim
        // itself walks the whole heap, which is no work for the UI thread.
        QMetaObject::invokeMethod(
            application, [] { startOnWorkerPool([] { malloc_trim(0); }); }, Qt::QueuedConnection);
    }
#endif
}

} // namespace ravolin
