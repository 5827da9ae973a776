#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <functional>

namespace ravolin {

// Answers a folder, creating it with its parents when it is missing.
using FolderGetter = std::function<QCoro::Task<QString>()>;

// Where the post composer keeps its prepared videos: "post_videos" in the app's cache
// folder (the system's temporary folder is shared with other programs on a desktop).
inline const Provider<FolderGetter> postVideosFolder{
    [](Ref&) -> FolderGetter {
        return []() -> QCoro::Task<QString> {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/post_videos");
            QDir().mkpath(folder);
            co_return folder;
        };
    },
    "postVideosFolder"};

} // namespace ravolin
