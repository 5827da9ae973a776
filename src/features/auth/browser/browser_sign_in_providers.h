#pragma once

#include "core/state/provider.h"
#include "core/ui/open_external_link.h"
#include "features/auth/browser/browser_sign_in_settings.h"
#include "features/auth/data/auth_service.h"

#include <functional>
#include <memory>

namespace ravolin {

class AppleDesktopSignIn;
class GoogleDesktopSignIn;

// Opens the browser for the sign-in flows; tests put one in its place that plays the
// browser by requesting the addresses itself.
extern const Provider<std::shared_ptr<LinkLauncher>> urlOpenerProvider;

inline const Provider<GoogleSignInSettings> googleSignInSettingsProvider{
    [](Ref&) { return GoogleSignInSettings::fromBuildSettings(); }, "googleSignInSettingsProvider"};
inline const Provider<AppleSignInSettings> appleSignInSettingsProvider{
    [](Ref&) { return AppleSignInSettings::fromBuildSettings(); }, "appleSignInSettingsProvider"};

// The container's browser flows; a flow still waiting when the container goes is cancelled.
extern const Provider<std::shared_ptr<GoogleDesktopSignIn>> googleDesktopSignInProvider;
extern const Provider<std::shared_ptr<AppleDesktopSignIn>> appleDesktopSignInProvider;

// Whether the sign-in page offers Google and Apple. The desktop start-up offers both.
inline const Provider<bool> googleSignInAvailableProvider{[](Ref&) { return true; }, "googleSignInAvailableProvider"};
inline const Provider<bool> appleSignInAvailableProvider{[](Ref&) { return false; }, "appleSignInAvailableProvider"};

// Ends a running browser sign-in; empty where the platform's sign-in cannot be cancelled.
using SignInCancelAction = std::function<void()>;

inline const Provider<SignInCancelAction> googleSignInCancelProvider{[](Ref&) { return SignInCancelAction(); },
                                                                     "googleSignInCancelProvider"};
inline const Provider<SignInCancelAction> appleSignInCancelProvider{[](Ref&) { return SignInCancelAction(); },
                                                                    "appleSignInCancelProvider"};

// The desktop's cancel actions: each cancels the container's flow of its kind.
SignInCancelAction desktopGoogleSignInCancel(Ref& ref);
SignInCancelAction desktopAppleSignInCancel(Ref& ref);

// The starts of the container's desktop flows, for the auth service.
BrowserSignIn desktopBrowserSignIn(Ref& ref);

} // namespace ravolin
