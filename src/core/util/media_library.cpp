/*
 * Opens the media library by its full path, built from the folder of the binary that holds this
 * code, and looks up entries in it by name.
 */
#include "core/util/media_library.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <dlfcn.h>
#include <mutex>

namespace ravolin {

namespace {

constexpr const char* kLibraryName = "libRavolinCallMedia.so";

// The folder of the app library, where the media library lies beside it.
QByteArray appLibraryFolder() {
    Dl_info info{};
    // dladdr names the binary that contains an address, so the function passed here has to be one
    // compiled into the app library.
    if (dladdr(reinterpret_cast<const void*>(&appLibraryFolder), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath().toLocal8Bit();
}

} // namespace

void* mediaLibraryEntry(const char* name) {
    static std::mutex mutex;
    static void* library = nullptr;
    std::lock_guard lock(mutex);
    if (!library) {
        const QByteArray path = appLibraryFolder() + '/' + kLibraryName;
        // RTLD_NOW resolves the library's functions here, so an unresolved symbol fails the open
        // and not a later call in the middle of media work.
        library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    }
    return library ? dlsym(library, name) : nullptr;
}

} // namespace ravolin
