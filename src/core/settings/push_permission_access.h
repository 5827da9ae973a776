#pragma once

#include "core/state/async_provider.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace ravolin {

// Whether the app may show push notifications.
enum class PushAuthorization { allowed, denied, notDetermined };

// "PushAuthorization." + the value's name.
QString toString(PushAuthorization value);

// The push permission as the settings reach it. The notifications feature, which stands
// above the settings, puts its own in the provider at start-up. None of the operations
// fails: each answers safely and logs what went wrong.
class PushPermissionAccess {
public:
    virtual ~PushPermissionAccess() = default;

    // What the app may do now, with the user's remembered answer.
    virtual QCoro::Task<PushAuthorization> status() = 0;
    // Asks the user; whether permission is granted afterwards.
    virtual QCoro::Task<bool> askAgain() = 0;
    // Opens the system's notification settings of the app; whether they opened.
    virtual QCoro::Task<bool> openSettings() = 0;
    // Registers the signed-in user's push token once more, as a granted permission asks;
    // completes at once while no one is signed in.
    virtual QCoro::Task<> syncToken() = 0;
};

inline const Provider<std::shared_ptr<PushPermissionAccess>> pushPermissionAccessProvider =
    Provider<std::shared_ptr<PushPermissionAccess>>::mustBeOverridden("pushPermissionAccessProvider");

// The push permission status: read when first watched, let go when nothing watches it,
// and read again when invalidated (coming back from the system settings).
inline const AutoDisposeAsyncProvider<PushAuthorization> pushAuthorizationProvider{
    [](Ref& ref) { return ref.read(pushPermissionAccessProvider)->status(); }, "pushAuthorizationProvider"};

} // namespace ravolin
