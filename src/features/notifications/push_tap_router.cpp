/*
 * Turns the payload of an opened notification into an in-app location and holds it until a user is
 * signed in. Taps come in through follow(), either from the service's signal or from the awaited
 * launch payload, and meet in handleTap, which stores one pending location with its payload. Both
 * handleTap and onSessionChanged end in flush, the one place that navigates and refreshes. The
 * provider at the end wires the router to the session, the navigation and the friends lists.
 */
#include "features/notifications/push_tap_router.h"

#include "core/async/detach.h"
#include "core/state/provider_container.h"
#include "core/util/log.h"
#include "features/auth/data/session_controller.h"
#include "features/notifications/desktop_notifier.h"
#include "features/notifications/go_to_location.h"
#include "features/notifications/push_service.h"
#include "features/people/people_api.h"

namespace ravolin {

namespace {

using namespace Qt::StringLiterals;

// The whole number a payload's value stands for, whether it came as a number or a text;
// none below 1.
std::optional<qint64> payloadId(const QJsonObject& payload, QLatin1StringView key) {
    bool ok = false;
    // Going through text lets one parse serve both forms: 42 and "42" give 42. A missing key
    // becomes an empty text and 1.5 becomes "1.5"; both fail the parse and give none, and 0 parses
    // but fails the range check.
    const qint64 id = payload.value(key).toVariant().toString().toLongLong(&ok);
    return ok && id >= 1 ? std::optional<qint64>(id) : std::nullopt;
}

// What a tap's place shows is loaded again: friends and requests after a friend's push.
void refreshAfterTap(ProviderContainer& container, const QJsonObject& payload) {
    const QJsonValue type = payload.value("type"_L1);
    if (type == "friend_request"_L1 || type == "friend_accept"_L1) {
        container.invalidate(friendsProvider);
        container.invalidate(friendRequestsProvider);
    }
}

} // namespace

// The type is checked first, so a "comment" payload that happens to carry a roomId still gives
// none.
std::optional<qint64> messageRoomId(const QJsonObject& payload) {
    return payload.value("type"_L1) == "message"_L1 ? payloadId(payload, "roomId"_L1) : std::nullopt;
}

// Pure mapping, with no look at the session. For example, type "comment" with postId "7" gives
// /home/feed/post?id=7, while postId "x" gives none. A type that is missing or not a text matches
// no branch and falls through to none.
std::optional<QString> pushTapLocation(const std::optional<QJsonObject>& payload) {
    if (!payload) {
        return std::nullopt;
    }
    const QJsonValue type = payload->value("type"_L1);
    if (type == "message"_L1) {
        const std::optional<qint64> roomId = messageRoomId(*payload);
        return roomId ? std::optional<QString>(roomLocation(*roomId)) : std::nullopt;
    }
    if (type == "friend_request"_L1) {
        return u"/home/me/requests"_s;
    }
    if (type == "friend_accept"_L1) {
        const std::optional<qint64> userId = payloadId(*payload, "userId"_L1);
        return userId ? std::optional<QString>(u"/home/feed/user?id="_s + QString::number(*userId)) : std::nullopt;
    }
    if (type == "comment"_L1) {
        const std::optional<qint64> postId = payloadId(*payload, "postId"_L1);
        return postId ? std::optional<QString>(u"/home/feed/post?id="_s + QString::number(*postId)) : std::nullopt;
    }
    return std::nullopt;
}

PushTapRouter::PushTapRouter(Navigate navigate, Refresh refresh) : m_navigate(std::move(navigate)), m_refresh(std::move(refresh)) {}

// The handlers were connected without a context object, so Qt does not drop them with the router.
// The first captures this and would be called on a destroyed router if the service lived longer.
PushTapRouter::~PushTapRouter() {
    QObject::disconnect(m_opened);
    QObject::disconnect(m_openedFailures);
}

// Meant to be called once per router: a second call would overwrite both connection handles, and
// the destructor could then cut only the newer pair.
void PushTapRouter::follow(const std::shared_ptr<PushService>& push) {
    m_opened = QObject::connect(push.get(), &PushService::notificationOpened, [this](const QJsonObject& payload) {
        handleTap(payload);
    });
    m_openedFailures = QObject::connect(push.get(), &PushService::openedNotificationFailed, [](const std::exception_ptr& failure) {
        logFailure(u"push: tap not read"_s, failure);
    });
    // Asked for after the signals are connected, so a tap that arrives during this wait is not
    // missed. If both come before the sign-in, the one handled last is kept.
    detach(takeLaunch(push->launchPayload()), u"push: launch tap not read"_s);
}

QCoro::Task<> PushTapRouter::takeLaunch(QCoro::Task<std::optional<QJsonObject>> launch) {
    // The code after the wait uses the router's members, so the wait goes through m_lifetime.
    const std::optional<QJsonObject> payload = co_await m_lifetime.guard(std::move(launch));
    // An incoming call that launched the app has no place to go to: it is ignored here.
    if (payload) {
        handleTap(*payload);
    }
}

void PushTapRouter::handleTap(const QJsonObject& payload) {
    // A payload that leads nowhere returns before the pending fields are touched, so an earlier
    // tap that still waits is kept.
    std::optional<QString> location = pushTapLocation(payload);
    if (!location) {
        return;
    }
    // Location and payload are replaced together; flush relies on them belonging to the same tap.
    m_pendingLocation = std::move(location);
    m_pendingPayload = payload;
    flush();
}

void PushTapRouter::onSessionChanged(const std::optional<SessionState>& previous, const SessionState& next) {
    // Only the step from signed in to signed out drops the tap. A first report of signed out, with
    // no previous state, keeps it, so a tap that launched the app survives until the user signs
    // in.
    if (previous && std::holds_alternative<SignedIn>(*previous) && std::holds_alternative<SignedOut>(next)) {
        m_pendingLocation.reset();
        m_pendingPayload.reset();
    }
    m_signedIn = std::holds_alternative<SignedIn>(next);
    flush();
}

void PushTapRouter::flush() {
    if (!m_pendingLocation || !m_signedIn) {
        return;
    }
    // Both fields are emptied before the callbacks run. A tap is thus carried out once even if
    // navigating leads back into flush, and a new tap stored during the callbacks is not wiped
    // afterwards.
    const QString location = *std::exchange(m_pendingLocation, std::nullopt);
    const std::optional<QJsonObject> payload = std::exchange(m_pendingPayload, std::nullopt);
    m_navigate(location);
    if (payload) {
        m_refresh(*payload);
    }
}

const Provider<std::shared_ptr<PushTapRouter>> pushTapRouterProvider{
    [](Ref& ref) {
        ProviderContainer& container = ref.container();
        // The callbacks hold the container by reference, so it has to outlive the router.
        auto router = std::make_shared<PushTapRouter>(
            [&container](const QString& location) { container.read(goToLocationProvider)(location); },
            [&container](const QJsonObject& payload) { refreshAfterTap(container, payload); });
        ref.listen(
            sessionControllerProvider,
            [router](const std::optional<SessionState>& previous, const SessionState& next) { router->onSessionChanged(previous, next); },
            true);
        // A service that cannot be read or followed costs only the taps: the failure is logged and
        // the provider still gives a router.
        try {
            router->follow(ref.read(pushServiceProvider));
        } catch (...) {
            logFailure(u"push: taps not read"_s, std::current_exception());
        }
        return router;
    },
    "pushTapRouterProvider"};

} // namespace ravolin
