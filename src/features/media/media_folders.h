#pragma once

#include "core/async/worker_pool.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider.h"

#include <QString>

namespace ravolin {

// The application cache folder joined with name, created owner-only with its parents
// at every call. Fails with FolderError or FileSystemError.
QString desktopCacheFolder(const QString& name);

// The app's own temporary folder, where its pickers and cropper leave the copies they
// make. A picked file is the app's own to delete after preparation only when it lies in
// here: never one in the shared system temporary folder, among received files, in the
// media cache or in any folder of the user's.
inline const Provider<FolderGetter> privateTemporaryFolderProvider{
    [](Ref&) -> FolderGetter {
        return []() -> QCoro::Task<QString> {
            co_return co_await runOnWorker([] { return desktopCacheFolder(QStringLiteral("tmp")); });
        };
    },
    "privateTemporaryFolderProvider"};

} // namespace ravolin
