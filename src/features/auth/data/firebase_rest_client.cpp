#include "features/auth/data/firebase_rest_client.h"

#include "core/async/completer.h"
#include "features/auth/data/firebase_rest_exception.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

namespace ravolin {

namespace {

// Firebase's provider ids of the two external identities this app signs in with.
const QString kGoogleProviderId = QStringLiteral("google.com");
const QString kAppleProviderId = QStringLiteral("apple.com");
// The identity service wants a request URI for ID-token sign-ins; nothing is served there.
const QString kIdpRequestUri = QStringLiteral("http://localhost");

QUrl endpointUrl(const QUrl& base, const QString& path, const QString& apiKey) {
    QUrl url = base;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/'))) {
        basePath.chop(1);
    }
    url.setPath(basePath + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(apiKey)));
    url.setQuery(query);
    return url;
}

// The code of a failed call: the service's code (its message up to the first blank
// or colon), "network" when no answer came, else "HTTP_" + status.
QString failureCode(const QJsonObject& body, bool answered, int status) {
    const QJsonValue message = body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
    if (body.value(QStringLiteral("error")).isObject() && message.isString() && !message.toString().isEmpty()) {
        const QString text = message.toString();
        qsizetype end = text.size();
        for (const QChar separator : {QLatin1Char(' '), QLatin1Char(':')}) {
            const qsizetype at = text.indexOf(separator);
            if (at >= 0 && at < end) {
                end = at;
            }
        }
        return text.left(end);
    }
    if (!answered) {
        return QStringLiteral("network");
    }
    return QStringLiteral("HTTP_") + QString::number(status);
}

// One POST with the connect and receive time-outs. The manager and timer factory are
// held by value so that the call may outlive its client.
QCoro::Task<QJsonObject> post(std::shared_ptr<QNetworkAccessManager> network, std::shared_ptr<TimerFactory> timers,
                              QUrl url, QByteArray contentType, QByteArray body) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QPointer<QNetworkReply> reply = network->post(request, body);

    struct Watch {
        std::unique_ptr<Timer> timer;
        bool timedOut = false;
    };
    auto watch = std::make_shared<Watch>();
    std::weak_ptr<Watch> weakWatch = watch;
    auto arm = [timers, weakWatch, reply](std::chrono::milliseconds limit) {
        auto watching = weakWatch.lock();
        if (!watching) {
            return;
        }
        watching->timer = timers->start(limit, [weakWatch, reply] {
            if (auto fired = weakWatch.lock()) {
                fired->timedOut = true;
            }
            if (reply) {
                reply->abort();
            }
        });
    };
    arm(FirebaseRestClient::kConnectTimeout);
    const auto heardFromServer = [arm] { arm(FirebaseRestClient::kReceiveTimeout); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, heardFromServer);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, heardFromServer);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, heardFromServer);

    Completer<void> finished;
    QObject::connect(reply, &QNetworkReply::finished, reply, [finished] { finished.complete(); });
    QObject::connect(reply, &QObject::destroyed, [finished] { finished.complete(); });
    co_await finished.future();
    watch->timer.reset();

    if (!reply) {
        throw FirebaseRestException(QStringLiteral("network"));
    }
    reply->disconnect();
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QJsonDocument document = QJsonDocument::fromJson(reply->isOpen() ? reply->readAll() : QByteArray());
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    if (reply->error() == QNetworkReply::NoError && !watch->timedOut) {
        co_return answer;
    }
    // An error status is an answer; a broken or timed-out transfer is not, whatever
    // status its headers had.
    const bool answered = !watch->timedOut && status.isValid() && status.toInt() >= 400;
    throw FirebaseRestException(failureCode(answered ? answer : QJsonObject(), answered, status.toInt()));
}

} // namespace

FirebaseRestClient::FirebaseRestClient(IdentityEndpoints endpoints, std::shared_ptr<TimerFactory> timers)
    : m_endpoints(std::move(endpoints)),
      m_timers(std::move(timers)),
      m_network(std::make_shared<QNetworkAccessManager>()) {}

FirebaseRestClient::~FirebaseRestClient() = default;

QCoro::Task<QJsonObject> FirebaseRestClient::callAccounts(QString method, QJsonObject body) {
    const QUrl url = endpointUrl(m_endpoints.identityBase, QStringLiteral("/v1/accounts:") + method, m_endpoints.apiKey);
    co_return co_await post(m_network, m_timers, url, QByteArrayLiteral("application/json"),
                            QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QCoro::Task<FirebaseSession> FirebaseRestClient::signInWithPassword(QString email, QString password) {
    const QJsonObject answer = co_await callAccounts(QStringLiteral("signInWithPassword"),
                                                     QJsonObject{{QStringLiteral("email"), email.trimmed()},
                                                                 {QStringLiteral("password"), password},
                                                                 {QStringLiteral("returnSecureToken"), true}});
    co_return FirebaseSession::fromSignInResponse(answer);
}

QCoro::Task<FirebaseSession> FirebaseRestClient::signUp(QString email, QString password) {
    const QJsonObject answer = co_await callAccounts(QStringLiteral("signUp"),
                                                     QJsonObject{{QStringLiteral("email"), email.trimmed()},
                                                                 {QStringLiteral("password"), password},
                                                                 {QStringLiteral("returnSecureToken"), true}});
    co_return FirebaseSession::fromSignInResponse(answer);
}

QCoro::Task<FirebaseSession> FirebaseRestClient::signInWithIdp(QString postBody) {
    const QJsonObject answer = co_await callAccounts(QStringLiteral("signInWithIdp"),
                                                     QJsonObject{{QStringLiteral("postBody"), postBody},
                                                                 {QStringLiteral("requestUri"), kIdpRequestUri},
                                                                 {QStringLiteral("returnSecureToken"), true},
                                                                 {QStringLiteral("returnIdpCredential"), true}});
    co_return FirebaseSession::fromSignInResponse(answer);
}

QCoro::Task<FirebaseSession> FirebaseRestClient::signInWithGoogleIdToken(QString googleIdToken) {
    co_return co_await signInWithIdp(QStringLiteral("id_token=") + googleIdToken + QStringLiteral("&providerId=") +
                                     kGoogleProviderId);
}

QCoro::Task<FirebaseSession> FirebaseRestClient::signInWithAppleIdToken(QString appleIdToken, QString rawNonce) {
    co_return co_await signInWithIdp(QStringLiteral("id_token=") + appleIdToken + QStringLiteral("&providerId=") +
                                     kAppleProviderId + QStringLiteral("&nonce=") + rawNonce);
}

QCoro::Task<FirebaseLookup> FirebaseRestClient::lookup(QString idToken) {
    const QJsonObject answer =
        co_await callAccounts(QStringLiteral("lookup"), QJsonObject{{QStringLiteral("idToken"), idToken}});
    co_return FirebaseLookup::fromLookupResponse(answer);
}

QCoro::Task<> FirebaseRestClient::sendPasswordResetEmail(QString email) {
    co_await callAccounts(QStringLiteral("sendOobCode"), QJsonObject{{QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET")},
                                                                     {QStringLiteral("email"), email}});
}

QCoro::Task<> FirebaseRestClient::sendVerificationEmail(QString idToken) {
    co_await callAccounts(QStringLiteral("sendOobCode"), QJsonObject{{QStringLiteral("requestType"), QStringLiteral("VERIFY_EMAIL")},
                                                                     {QStringLiteral("idToken"), idToken}});
}

QCoro::Task<FirebaseTokens> FirebaseRestClient::refreshIdToken(QString refreshToken) {
    const QUrl url = endpointUrl(m_endpoints.secureTokenBase, QStringLiteral("/v1/token"), m_endpoints.apiKey);
    const QByteArray form = QByteArrayLiteral("grant_type=refresh_token&refresh_token=") + QUrl::toPercentEncoding(refreshToken);
    const QJsonObject answer =
        co_await post(m_network, m_timers, url, QByteArrayLiteral("application/x-www-form-urlencoded"), form);
    co_return FirebaseTokens::fromRefreshResponse(answer);
}

} // namespace ravolin
