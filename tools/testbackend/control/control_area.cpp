/*
 * Lets a script prepare accounts and sessions, plan faulty answers and read back the requests that
 * were received. Each handler turns a JSON body, path or query into a call on the account store,
 * the fault rules or the request log, which hold all the state. Actions that need no input are
 * written out in addRoutes, the others have a method. Wrong input is thrown as a BackendFailure
 * before anything is stored.
 */
#include "control/control_area.h"

#include "core/async/microtask.h"
#include "server/fault_rules.h"
#include "server/request_log.h"
#include "users/account_store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravolin::testbackend {

namespace {

// Absent and null both give an empty text, so callers can't tell them from an explicit "". A value
// of another type is refused with 400 and not quietly treated as absent.
QString optionalText(const QJsonObject& body, const QString& key) {
    const QJsonValue value = body.value(key);
    if (!value.isUndefined() && !value.isNull() && !value.isString()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), key + QStringLiteral(" must be a string"));
    }
    return value.toString();
}

// Takes the value already looked up; key serves only to name it in the error. A fraction is cut
// off, so 7.9 becomes 7.
qint64 requiredId(const QJsonValue& value, const QString& key) {
    if (!value.isDouble()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), key + QStringLiteral(" must be a number"));
    }
    return static_cast<qint64>(value.toDouble());
}

} // namespace

// dropConnections has to hold a callable, because the drop route queues it without checking for an
// empty function.
ControlArea::ControlArea(AccountStore& accounts, FaultRules& faults, RequestLog& log, std::function<void()> dropConnections)
    : m_accounts(accounts), m_faults(faults), m_log(log), m_dropConnections(std::move(dropConnections)) {}

// The paths for faults and requests are each registered twice, and the HTTP method alone separates
// adding or reading from clearing. The handlers capture this, so the area must outlive their use
// by the router.
void ControlArea::addRoutes(Router& router) {
    const QString post = QStringLiteral("POST");
    const QString remove = QStringLiteral("DELETE");
    router.add(post, QStringLiteral("/_control/users"), [this](const auto& request) { return addUser(request); });
    router.add(post, QStringLiteral("/_control/users/:id/status"), [this](const auto& request) { return setStatus(request); });
    router.add(post, QStringLiteral("/_control/sessions"), [this](const auto& request) { return addSession(request); });
    router.add(post, QStringLiteral("/_control/access-tokens/expire"), [this](const auto&) {
        m_accounts.expireAccessTokens();
        return BackendResponse::noContent();
    });
    router.add(post, QStringLiteral("/_control/faults"), [this](const auto& request) { return addFault(request); });
    router.add(remove, QStringLiteral("/_control/faults"), [this](const auto&) {
        m_faults.clear();
        return BackendResponse::noContent();
    });
    router.add(QStringLiteral("GET"), QStringLiteral("/_control/requests"), [this](const auto& request) { return requests(request); });
    router.add(remove, QStringLiteral("/_control/requests"), [this](const auto&) {
        m_log.clear();
        return BackendResponse::noContent();
    });
    router.add(post, QStringLiteral("/_control/connections/drop"), [this](const auto&) {
        // After this answer is written, or it would be dropped with the rest.
        postMicrotask(m_dropConnections);
        return BackendResponse::noContent();
    });
}

// No field is required here; a missing one goes to createUser as an empty text. The answer is read
// from the created user and not from the body, so values that the store settled on reach the
// script, the password among them.
BackendResponse ControlArea::addUser(const BackendRequest& request) {
    const QJsonObject body = request.jsonBody();
    const SeededUser user = m_accounts.createUser(NewUser{optionalText(body, QStringLiteral("email")),
                                                          optionalText(body, QStringLiteral("password")),
                                                          optionalText(body, QStringLiteral("displayName"))});
    return BackendResponse::json(
        QJsonObject{{QStringLiteral("id"), user.id}, {QStringLiteral("email"), user.email}, {QStringLiteral("password"), user.password}},
        201);
}

// The status is judged before the user is looked for, so a wrong status gives 400 even for an
// unknown id. An id in the path that is no number is looked up as 0.
BackendResponse ControlArea::setStatus(const BackendRequest& request) {
    const auto status = userStatusFromText(optionalText(request.jsonBody(), QStringLiteral("status")));
    if (!status) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("status must be active, banned or deleted"));
    }
    if (!m_accounts.setStatus(request.params.value(QStringLiteral("id")).toLongLong(), *status)) {
        throw BackendFailure(404, QStringLiteral("USER_NOT_FOUND"), QStringLiteral("No such user"));
    }
    return BackendResponse::noContent();
}

// The result of account() is not used: the call is there for its failure and has to come before
// issueSession, so that no session is issued for an unknown id.
BackendResponse ControlArea::addSession(const BackendRequest& request) {
    const qint64 userId = requiredId(request.jsonBody().value(QStringLiteral("userId")), QStringLiteral("userId"));
    // Answers 404 for a user that does not exist.
    m_accounts.account(userId);
    return BackendResponse::json(m_accounts.issueSession(userId).toJson(), 201);
}

// A rule gets one action, chosen in the order drop, cutShort, status. With {"drop": true,
// "status": 503} the connection is dropped, and the status, code and body are not even read. With
// none of the three the fault keeps the action it was constructed with, which is how a rule with
// only delayMs is made.
BackendResponse ControlArea::addFault(const BackendRequest& request) {
    const QJsonObject body = request.jsonBody();
    Fault fault;
    fault.path = optionalText(body, QStringLiteral("path"));
    if (fault.path.isEmpty()) {
        throw BackendFailure(400, QStringLiteral("BAD_REQUEST"), QStringLiteral("path is required"));
    }
    fault.method = optionalText(body, QStringLiteral("method"));
    // Without a count, or with one that is no whole number, the rule is made for a single use.
    fault.count = body.value(QStringLiteral("count")).toInt(1);
    fault.delay = std::chrono::milliseconds(body.value(QStringLiteral("delayMs")).toInteger(0));
    if (body.value(QStringLiteral("drop")).toBool()) {
        fault.action = Fault::Action::drop;
    } else if (body.value(QStringLiteral("cutShort")).toBool()) {
        fault.action = Fault::Action::cutShort;
    } else if (body.contains(QStringLiteral("status"))) {
        fault.action = Fault::Action::respond;
        // The 500 applies only when status is present but no whole number, because a missing
        // status does not lead into this branch.
        fault.status = body.value(QStringLiteral("status")).toInt(500);
        fault.code = optionalText(body, QStringLiteral("code"));
        fault.message = optionalText(body, QStringLiteral("message"));
        // Only an object or a list becomes the body. Any other value is passed over, and
        // fault.body stays as it was constructed.
        const QJsonValue answer = body.value(QStringLiteral("body"));
        if (answer.isObject()) {
            fault.body = QJsonDocument(answer.toObject());
        } else if (answer.isArray()) {
            fault.body = QJsonDocument(answer.toArray());
        }
        // Left untouched when the key is absent, instead of being written as 0.
        if (body.contains(QStringLiteral("retryAfter"))) {
            fault.retryAfterSeconds = body.value(QStringLiteral("retryAfter")).toInt();
        }
    }
    m_faults.add(std::move(fault));
    return BackendResponse::noContent();
}

// The path filter is decoded in full, so path=%2Fv1%2Fdevices asks the log for /v1/devices.
// Without the parameter the log is asked with an empty text.
BackendResponse ControlArea::requests(const BackendRequest& request) {
    QJsonArray list;
    for (const ReceivedRequest& received : m_log.received(request.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded))) {
        list.append(received.toJson());
    }
    return BackendResponse::json(QJsonObject{{QStringLiteral("requests"), list}});
}

} // namespace ravolin::testbackend
