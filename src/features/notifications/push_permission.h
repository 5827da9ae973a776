#pragma once

#include "core/async/lifetime.h"
#include "core/settings/push_permission_access.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

class KeyValueStore;
class ProviderContainer;
class PushService;

// Whether the app may show push notifications: the platform's answer refined by what the
// user last answered, kept under "push.permission" ("asked" from the start of the
// first-run request, then "granted" or "denied"). One request runs at a time: while it
// runs, the first-run request gives up and the settings' request answers from the store.
// Every failure is logged and answered safely.
class PushPermission {
public:
    // The key of the user's remembered answer.
    static inline const QString kAnswerKey = QStringLiteral("push.permission");

    PushPermission(std::shared_ptr<KeyValueStore> store, std::shared_ptr<PushService> push);

    // The remembered answer, or none.
    std::optional<QString> storedAnswer() const;
    // A platform that refuses counts as not asked yet until the user has answered.
    QCoro::Task<PushAuthorization> status();
    // The first-run request: asks only while no answer is remembered (not even "asked",
    // which stays when the app ended during the request); true only when asked now and
    // granted.
    QCoro::Task<bool> askOnce();
    // The settings' request; whether permission is granted afterwards.
    QCoro::Task<bool> askAgain();
    QCoro::Task<bool> openSettings();
    bool isAsking() const { return m_asking; }

private:
    // Asks the platform with the asking flag set, first remembering "asked" when
    // markAsked, and remembers the answer; none when a step failed (logged).
    QCoro::Task<std::optional<bool>> request(bool markAsked);
    bool storedGranted() const;

    std::shared_ptr<KeyValueStore> m_store;
    std::shared_ptr<PushService> m_push;
    bool m_asking = false;
    Lifetime m_lifetime;
};

// The app's one push permission, made on first use.
extern const Provider<std::shared_ptr<PushPermission>> pushPermissionProvider;

// What the settings reach: the push permission, and the signed-in user's token sync of
// container after a granted request.
std::shared_ptr<PushPermissionAccess> makePushPermissionAccess(ProviderContainer& container);

} // namespace ravolin
