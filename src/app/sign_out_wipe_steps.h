#pragma once

#include "features/auth/data/sign_out_wipe.h"

namespace ravolin {

// The sign-out wipe's steps over the features above accounts: the media cache, the
// notifications and badge, the missed-call read marks, the post videos and the video
// tools' cache.
SignOutWipeSteps featureSignOutWipeSteps(Ref& ref);

} // namespace ravolin
