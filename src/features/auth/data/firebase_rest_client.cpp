/*
 * Turns each call into one POST and decodes its JSON answer into a session, lookup or token value.
 * Account calls go through callAccounts to one transport, while the token refresh builds a form
 * request for the other. Both end in the free function post, the single place where transport
 * failures become FirebaseRestException, so callers have one exception type to handle for them.
 */
#include "features/auth/data/firebase_rest_client.h"

#include "features/auth/data/firebase_rest_exception.h"

#include "core/net/http_transport.h"

namespace ravolin {

namespace {

// Firebase's provider ids of the two external identities this app signs in with.
const QString kGoogleProviderId = QStringLiteral("google.com");
const QString kAppleProviderId = QStringLiteral("apple.com");
// The identity service wants a request URI for ID-token sign-ins; nothing is served there.
const QString kIdpRequestUri = QStringLiteral("http://localhost");

// One POST; the answer is its JSON object, any other body an empty one. It holds the
// transport, so a request on the wire may outlive its client.
QCoro::Task<QJsonObject> post(std::shared_ptr<HttpTransport> transport, HttpRequest request) {
    try {
        // The token made here is shared with nobody, so no caller can cancel the request; it ends
        // with an answer or a failure such as a timeout.
        const HttpResponse answer = co_await transport->send(std::move(request), CancelToken());
        // toObject gives an empty object for any other JSON value, so a strange body reaches the
        // decoders as missing fields.
        co_return answer.data.toObject();
    } catch (const HttpFailure& failure) {
        throw FirebaseRestException(identityFailureCode(failure), identityRetryAfter(failure));
    }
}

// Used for both transports; limits not set here keep the defaults of HttpTimeouts.
HttpTimeouts identityTimeouts() {
    HttpTimeouts timeouts;
    timeouts.connect = FirebaseRestClient::kConnectTimeout;
    timeouts.receive = FirebaseRestClient::kReceiveTimeout;
    return timeouts;
}

} // namespace

// Each move takes a different member of endpoints, so none is read after being moved from. Timers
// and clock are copied because both transports share them.
FirebaseRestClient::FirebaseRestClient(IdentityEndpoints endpoints, std::shared_ptr<TimerFactory> timers,
                                       std::shared_ptr<Clock> clock)
    : m_apiKey(std::move(endpoints.apiKey)),
      m_accounts(std::make_shared<HttpTransport>(std::move(endpoints.identityBase), identityTimeouts(), timers, clock)),
      m_secureToken(std::make_shared<HttpTransport>(std::move(endpoints.secureTokenBase), identityTimeouts(), timers, clock)) {}

FirebaseRestClient::~FirebaseRestClient() = default;

// The method name follows a colon in the path, so "lookup" posts to /v1/accounts:lookup with the
// project key as a query parameter.
QCoro::Task<QJsonObject> FirebaseRestClient::callAccounts(QString method, QJsonObject body) {
    HttpRequest request{QByteArrayLiteral("POST"), QStringLiteral("/v1/accounts:") + method, {{QStringLiteral("key"), m_apiKey}}, {},
                        QJsonValue(body), std::nullopt};
    co_return co_await post(m_accounts, std::move(request));
}

QCoro::Task<FirebaseSession> FirebaseRestClient::signInWithPassword(QString email, QString password) {
    // Only the e-mail is trimmed; spaces in a password are part of it and go out as typed.
    // returnSecureToken asks for the ID and refresh tokens that the session is built from.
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

// Common to Google and Apple. The provider's token travels as form-style text inside the JSON
// field postBody, and the providerId in that text tells the service whose token it is.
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

// The raw nonce goes along so that the service can match it with the one bound into Apple's token;
// the Google variant sends none.
QCoro::Task<FirebaseSession> FirebaseRestClient::signInWithAppleIdToken(QString appleIdToken, QString rawNonce) {
    co_return co_await signInWithIdp(QStringLiteral("id_token=") + appleIdToken + QStringLiteral("&providerId=") +
                                     kAppleProviderId + QStringLiteral("&nonce=") + rawNonce);
}

QCoro::Task<FirebaseLookup> FirebaseRestClient::lookup(QString idToken) {
    const QJsonObject answer =
        co_await callAccounts(QStringLiteral("lookup"), QJsonObject{{QStringLiteral("idToken"), idToken}});
    co_return FirebaseLookup::fromLookupResponse(answer);
}

// Names the account by its e-mail, as a user who forgot the password has no ID token. The
// verification mail uses the same method but needs the ID token instead.
QCoro::Task<> FirebaseRestClient::sendPasswordResetEmail(QString email) {
    co_await callAccounts(QStringLiteral("sendOobCode"), QJsonObject{{QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET")},
                                                                     {QStringLiteral("email"), email}});
}

QCoro::Task<> FirebaseRestClient::sendVerificationEmail(QString idToken) {
    co_await callAccounts(QStringLiteral("sendOobCode"), QJsonObject{{QStringLiteral("requestType"), QStringLiteral("VERIFY_EMAIL")},
                                                                     {QStringLiteral("idToken"), idToken}});
}

QCoro::Task<FirebaseTokens> FirebaseRestClient::refreshIdToken(QString refreshToken) {
    // The token endpoint takes a form rather than JSON, so the token is percent-encoded: "a+b"
    // goes out as "a%2Bb", where a bare plus would be read as a space and an ampersand would start
    // a new field.
    const QByteArray form = QByteArrayLiteral("grant_type=refresh_token&refresh_token=") + QUrl::toPercentEncoding(refreshToken);
    // The JSON body stays empty and the raw one carries the form with its content type.
    HttpRequest request{QByteArrayLiteral("POST"), QStringLiteral("/v1/token"), {{QStringLiteral("key"), m_apiKey}}, {}, std::nullopt,
                        HttpRequest::RawBody{QByteArrayLiteral("application/x-www-form-urlencoded"), form}};
    const QJsonObject answer = co_await post(m_secureToken, std::move(request));
    co_return FirebaseTokens::fromRefreshResponse(answer);
}

} // namespace ravolin
