/*
 * Fills in the steps of the sign-out wipe. The functions look up their service in the container
 * only when they are called, so building the set reads none of those services; the post videos
 * folder alone is read through ref at once.
 */
#include "app/sign_out_wipe_steps.h"

#include "core/state/provider_container.h"
#include "features/feed/post_videos_folder.h"
#include "features/media/media_cache_manager.h"
#include "features/media/video_compress_service.h"
#include "features/notifications/app_badge.h"
#include "features/notifications/missed_call_read_marks.h"
#include "features/notifications/push_service.h"

namespace ravolin {

SignOutWipeSteps featureSignOutWipeSteps(Ref& ref) {
    // The functions capture nothing, so they do not depend on ref staying alive. Designated
    // initialisers must keep the order in which SignOutWipeSteps declares its members.
    return SignOutWipeSteps{
        .emptyMediaCache = [](ProviderContainer& container) { return container.read(mediaCacheManagerProvider)->emptyCache(); },
        .clearNotifications = [](ProviderContainer& container) { return container.read(pushServiceProvider)->clearNotifications(); },
        .clearBadge = [](ProviderContainer& container) { return container.read(appBadgeProvider)->clear(); },
        .clearMissedCallReadMarks = [](ProviderContainer& container) { return container.read(missedCallReadMarksProvider.notifier()).clear(); },
        .postVideosFolder = ref.read(postVideosFolder),
        .clearVideoToolsCache =
            [](ProviderContainer& container) { return container.read(videoCompressServiceProvider)->clearVideoToolsCache(); },
    };
}

} // namespace ravolin
