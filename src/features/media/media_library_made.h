#pragma once

#include "core/async/worker_pool.h"
#include "core/util/media_library.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ravolin {

// What the media library's entry `name` makes, made once per process. `linked` is the entry
// where the media library is linked into the program (tests, benchmarks), null where the
// app library must open it. Mapping GStreamer and Qt's media libraries takes a while, so the
// library is opened on the worker pool; a library that cannot be opened fails with
// `Unavailable`. UI thread only.
template <typename Unavailable, typename Made>
QCoro::Task<Made> madeByMediaLibrary(void (*linked)(Made*), const char* name) {
    using Entry = void (*)(Made*);
    static std::optional<Made> made;
    if (!made) {
        const Entry entry = co_await runOnWorker([linked, name] {
            const auto found = linked ? linked : reinterpret_cast<Entry>(mediaLibraryEntry(name));
            if (!found) {
                throw Unavailable(QStringLiteral("the media library could not be loaded"));
            }
            return found;
        });
        if (!made) {
            Made value;
            entry(&value);
            made = std::move(value);
        }
    }
    // A copy: returning the kept value itself would move it out of its store.
    co_return Made(*made);
}

} // namespace ravolin
