#pragma once

#include "features/feed/post_videos_folder.h"
#include "features/media/chat_media_preparer.h"

namespace ravolin {

// The post composer's preparer: the chat room's, with its files in the post videos
// folder. Both share the one video compressor, so their video jobs wait in its one line.
inline const Provider<std::shared_ptr<ChatMediaPreparer>> postMediaPreparerProvider{
    [](Ref& ref) {
        return std::make_shared<ChatMediaPreparer>(ref.read(imageCompressServiceProvider), ref.read(videoCompressServiceProvider),
                                                   ref.read(postVideosFolder), ref.read(privateTemporaryFolderProvider));
    },
    "postMediaPreparerProvider"};

} // namespace ravolin
