#include "features/notifications/push_permission.h"

#include "core/settings/key_value_store.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_container.h"
#include "core/util/log.h"
#include "features/notifications/push_service.h"
#include "features/notifications/push_token_controller.h"

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

const QString kAsked = u"asked"_s;
const QString kGranted = u"granted"_s;
const QString kDenied = u"denied"_s;

PushAuthorization fromStore(const std::optional<QString>& answer) {
    if (answer == kGranted) {
        return PushAuthorization::allowed;
    }
    return answer == kDenied ? PushAuthorization::denied : PushAuthorization::notDetermined;
}

class ContainerPushPermissionAccess final : public PushPermissionAccess {
public:
    explicit ContainerPushPermissionAccess(ProviderContainer& container) : m_container(container) {}

    QCoro::Task<PushAuthorization> status() override { return permission()->status(); }
    QCoro::Task<bool> askAgain() override { return permission()->askAgain(); }
    QCoro::Task<bool> openSettings() override { return permission()->openSettings(); }

    QCoro::Task<> syncToken() override {
        // The controller lives only while someone is signed in; its sync never fails.
        if (const std::shared_ptr<PushTokenController> controller = m_container.read(pushTokenControllerProvider)) {
            co_await controller->sync();
        }
    }

private:
    std::shared_ptr<PushPermission> permission() { return m_container.read(pushPermissionProvider); }

    // The app's container, which outlives every value in it.
    ProviderContainer& m_container;
};

} // namespace

PushPermission::PushPermission(std::shared_ptr<KeyValueStore> store, std::shared_ptr<PushService> push)
    : m_store(std::move(store)), m_push(std::move(push)) {}

std::optional<QString> PushPermission::storedAnswer() const {
    return m_store->getString(kAnswerKey);
}

bool PushPermission::storedGranted() const {
    return storedAnswer() == kGranted;
}

QCoro::Task<PushAuthorization> PushPermission::status() {
    PushAuthorization platform = PushAuthorization::notDetermined;
    try {
        platform = co_await m_lifetime.guard(m_push->permissionStatus());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"push: permission not read"_s, std::current_exception());
        co_return fromStore(storedAnswer());
    }
    const std::optional<QString> answer = storedAnswer();
    if (platform == PushAuthorization::denied && answer != kGranted && answer != kDenied) {
        co_return PushAuthorization::notDetermined;
    }
    co_return platform;
}

QCoro::Task<std::optional<bool>> PushPermission::request(bool markAsked) {
    m_asking = true;
    std::optional<bool> granted;
    try {
        if (markAsked) {
            co_await m_lifetime.guard(m_store->setString(kAnswerKey, kAsked));
        }
        const bool answer = co_await m_lifetime.guard(m_push->requestPermission());
        co_await m_lifetime.guard(m_store->setString(kAnswerKey, answer ? kGranted : kDenied));
        granted = answer;
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"push: permission not asked"_s, std::current_exception());
    }
    m_asking = false;
    co_return granted;
}

QCoro::Task<bool> PushPermission::askOnce() {
    if (m_asking || storedAnswer()) {
        co_return false;
    }
    const std::optional<bool> granted = co_await m_lifetime.guard(request(true));
    co_return granted.value_or(false);
}

QCoro::Task<bool> PushPermission::askAgain() {
    if (m_asking) {
        co_return storedGranted();
    }
    const std::optional<bool> granted = co_await m_lifetime.guard(request(false));
    co_return granted ? *granted : storedGranted();
}

QCoro::Task<bool> PushPermission::openSettings() {
    try {
        co_return co_await m_lifetime.guard(m_push->openSettings());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(u"push: settings not opened"_s, std::current_exception());
    }
    co_return false;
}

const Provider<std::shared_ptr<PushPermission>> pushPermissionProvider{
    [](Ref& ref) { return std::make_shared<PushPermission>(ref.read(sharedPreferencesProvider), ref.read(pushServiceProvider)); },
    "pushPermissionProvider"};

std::shared_ptr<PushPermissionAccess> makePushPermissionAccess(ProviderContainer& container) {
    return std::make_shared<ContainerPushPermissionAccess>(container);
}

} // namespace ravolin
