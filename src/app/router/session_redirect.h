#pragma once

#include "features/auth/data/session_state.h"

#include <QString>
#include <optional>

namespace ravolin {

// Where the router sends a navigation to path (without its query) in state: none when
// path may show as it is. Signed in, only pages under "/home/"; signed out, the three
// public pages; every other state its own page.
std::optional<QString> redirectLocation(const SessionState& state, const QString& path);

} // namespace ravolin
