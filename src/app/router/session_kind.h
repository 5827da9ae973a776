#pragma once

#include "core/state/provider.h"

#include <QString>
#include <optional>

namespace ravolin {

// What of the session decides which pages may show: one value per session state.
enum class SessionKind { loading, signedOut, needsProfileName, needsEmailVerification, signedIn, restoreFailed };

// "SessionKind." followed by the value's name.
QString toString(SessionKind kind);

// The session as the router and the call overlay see it. Until the session controller
// drives it, the session stays loading and the app shows the splash page.
inline const Provider<SessionKind> routerSessionProvider{[](Ref&) { return SessionKind::loading; },
                                                        "routerSessionProvider"};

// Where the router sends a navigation to path (without its query) in a session of kind:
// none when path may show as it is.
std::optional<QString> redirectLocation(SessionKind kind, const QString& path);

} // namespace ravolin
