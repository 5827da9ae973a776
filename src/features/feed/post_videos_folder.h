#pragma once

#include "core/settings/settings_providers.h"
#include "core/state/provider.h"
#include "core/util/standard_folders.h"

namespace ravolin {

// Where the post composer keeps its prepared videos: "post_videos" in the temporary
// folder (the desktop puts it in the cache folder).
inline const Provider<FolderGetter> postVideosFolder{
    [](Ref&) { return creatingFolderGetter(temporaryFolder, QStringLiteral("post_videos")); }, "postVideosFolder"};

} // namespace ravolin
