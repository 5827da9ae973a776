/*
 * Wires the desktop browser sign-in into the provider container. Each flow is built from settings,
 * link launcher and timers read from other providers. The start and cancel functions made here
 * read the flow from the same provider, so both act on the same object.
 */
#include "features/auth/browser/browser_sign_in_providers.h"

#include "core/async/time_providers.h"
#include "core/ui/system_link_launcher.h"
#include "features/auth/browser/apple_desktop_sign_in.h"
#include "features/auth/browser/google_desktop_sign_in.h"

namespace ravolin {

// The return type is spelled out because make_shared gives a pointer to the concrete class, not to
// the interface.
const Provider<std::shared_ptr<LinkLauncher>> urlOpenerProvider{
    [](Ref&) -> std::shared_ptr<LinkLauncher> { return std::make_shared<SystemLinkLauncher>(); }, "urlOpenerProvider"};

const Provider<std::shared_ptr<GoogleDesktopSignIn>> googleDesktopSignInProvider{
    [](Ref& ref) {
        auto flow = std::make_shared<GoogleDesktopSignIn>(ref.read(googleSignInSettingsProvider), ref.read(urlOpenerProvider),
                                                          ref.read(timerFactoryProvider), ref.read(clockProvider));
        // The start functions from desktopBrowserSignIn() may still hold the flow when the
        // container goes, so its destructor alone could not be relied on to end the wait.
        ref.onDispose([flow] { flow->cancel(); });
        return flow;
    },
    "googleDesktopSignInProvider"};

const Provider<std::shared_ptr<AppleDesktopSignIn>> appleDesktopSignInProvider{
    [](Ref& ref) {
        auto flow = std::make_shared<AppleDesktopSignIn>(ref.read(appleSignInSettingsProvider), ref.read(urlOpenerProvider),
                                                         ref.read(timerFactoryProvider));
        ref.onDispose([flow] { flow->cancel(); });
        return flow;
    },
    "appleDesktopSignInProvider"};

SignInCancelAction desktopGoogleSignInCancel(Ref& ref) {
    // A weak pointer, so a cancel action that is kept for long does not keep the flow alive; once
    // the flow is gone the call does nothing.
    return [flow = std::weak_ptr<GoogleDesktopSignIn>(ref.read(googleDesktopSignInProvider))] {
        if (const auto running = flow.lock()) {
            running->cancel();
        }
    };
}

SignInCancelAction desktopAppleSignInCancel(Ref& ref) {
    return [flow = std::weak_ptr<AppleDesktopSignIn>(ref.read(appleDesktopSignInProvider))] {
        if (const auto running = flow.lock()) {
            running->cancel();
        }
    };
}

BrowserSignIn desktopBrowserSignIn(Ref& ref) {
    const std::shared_ptr<GoogleDesktopSignIn> google = ref.read(googleDesktopSignInProvider);
    // Reading the provider builds the flow now, but missing Apple settings show up as an error
    // when start() runs, not here.
    const std::shared_ptr<AppleDesktopSignIn> apple = ref.read(appleDesktopSignInProvider);
    return BrowserSignIn{
        [google] { return google->start(); },
        [apple] { return apple->start(); },
    };
}

} // namespace ravolin
