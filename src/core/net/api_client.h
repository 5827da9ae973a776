#pragma once

#include "core/async/cancel_token.h"
#include "core/async/completer.h"
#include "core/async/lifetime.h"
#include "core/async/timer_factory.h"
#include "core/net/account_closed.h"
#include "core/net/api_error.h"
#include "core/net/http_transport.h"
#include "core/net/refresh_token_store.h"
#include "core/state/family.h"
#include "core/state/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ravolin {

class Session;

// Requests on paths under this prefix carry no bearer token and get no refresh.
inline const QString kAuthPathPrefix = QStringLiteral("/v1/auth/");

// The one object through which the app talks to the backend's REST API: bearer
// tokens, the single-flight token refresh, retries of GET on network failures,
// per-screen cancellation, and the session's token pair (the access token in memory,
// the refresh token in the refresh-token store).
//
// Its coroutines await through its lifetime, which close() and the destructor cut: a
// request or refresh then ends as cancelled, and the other operations end quietly.
class ApiClient {
public:
    using RetryDelay = std::function<std::chrono::milliseconds(int attempt)>;

    ApiClient(std::unique_ptr<HttpTransport> transport, std::shared_ptr<RefreshTokenStore> tokenStore,
              std::shared_ptr<TimerFactory> timers);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // The five verbs. Each answers the decoded JSON object (an empty one for any other
    // body) or fails with ApiError, of kind cancelled when its screen token fires, the
    // session is cleared or the client closes meanwhile; a failure that is not the
    // transport's passes unchanged.
    QCoro::Task<QJsonObject> get(QString path, QVariantMap query = {}, std::optional<CancelToken> cancelToken = std::nullopt);
    // A query's keys in the order given, for the endpoints that read them in order (get()
    // sends its map's keys sorted).
    using QueryItems = QList<std::pair<QString, QString>>;
    QCoro::Task<QJsonObject> getInOrder(QString path, QueryItems query, std::optional<CancelToken> cancelToken = std::nullopt);
    // GET answering the body's bytes as they came, for a caller that reads the JSON text
    // with its own reader: a large answer is read once, not first into a Qt document.
    QCoro::Task<QByteArray> getText(QString path, QVariantMap query = {}, std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<QJsonObject> post(QString path, std::optional<QJsonValue> body = std::nullopt, HttpHeaders extraHeaders = {},
                                  std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<QJsonObject> put(QString path, std::optional<QJsonValue> body = std::nullopt,
                                 std::optional<CancelToken> cancelToken = std::nullopt);
    // DELETE (a C++ keyword, hence the name).
    QCoro::Task<QJsonObject> deleteResource(QString path, std::optional<QJsonValue> body = std::nullopt,
                                            std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<QJsonObject> patch(QString path, std::optional<CancelToken> cancelToken, QJsonValue body);
    // POST of a body that JsonWriter wrote, sent as that very text: Qt's writer would sort
    // its keys, and some bodies must keep their order.
    QCoro::Task<QJsonObject> postJsonText(QString path, QString jsonText, std::optional<CancelToken> cancelToken = std::nullopt);
    QCoro::Task<QJsonObject> request(QByteArray method, QString path, std::optional<CancelToken> cancelToken,
                                     HttpHeaders extraHeaders, QVariantMap query, std::optional<QJsonValue> body);

    // The token refresh now running, or a new one. Every caller of one refresh gets its
    // outcome; it fails with ApiError.
    SharedFuture<void> refreshOnce();
    // An access token for the chat socket: refreshed first when there is none or it is
    // the one the socket saw refused. Fails with ApiError.
    QCoro::Task<QString> ensureAccessToken(std::optional<QString> rejectedToken = std::nullopt);
    // Runs callback when screenToken is cancelled (at once when it already is).
    static CancelToken::Unlink bindToScreen(const CancelToken& screenToken, std::function<void()> callback);

    // The session's token pair.
    QCoro::Task<> storeSession(Session session);
    QCoro::Task<> deleteStoredRefreshToken();
    QCoro::Task<> clearSession();
    // Ends the session (for reason, when the server closed the account) and always
    // fails with ApiError(http, 401, INVALID_REFRESH_TOKEN).
    QCoro::Task<> expireSession(std::optional<AccountClosed> reason = std::nullopt);
    // Clears the session locally, then tells the server; never fails because of the network.
    QCoro::Task<> logout();
    // Undoes a session stored by a sign-in that has since been overtaken.
    QCoro::Task<> dropOvertakenSession(QString accessToken);

    // At most one callback, called when the session expires; pendingCloseReason() says why
    // while it runs. Answers an id for removeOnSessionExpired.
    quint64 setOnSessionExpired(std::function<void()> callback);
    // Removes the callback only when it is still the one registered under id.
    void removeOnSessionExpired(quint64 id);
    const std::optional<AccountClosed>& pendingCloseReason() const { return m_pendingCloseReason; }

    const std::optional<QString>& accessToken() const { return m_accessToken; }
    quint64 generation() const { return m_generation; }
    HttpTransport& transport() { return *m_transport; }
    // Closes the transport and ends the client's lifetime: requests on the wire and
    // their waits end as cancelled at once.
    void close();

private:
    struct InFlight {
        CancelToken requestToken;
        CancelToken::Unlink unlink;
    };
    class Attempt;

    // rawBody, when given, is sent in place of body.
    QCoro::Task<QJsonObject> send(QByteArray method, QString path, std::optional<CancelToken> cancelToken,
                                  HttpHeaders extraHeaders, QueryItems query, std::optional<QJsonValue> body,
                                  std::optional<HttpRequest::RawBody> rawBody);
    // send() answering the whole response; decodeSuccess as HttpRequest's.
    QCoro::Task<HttpResponse> sendForResponse(QByteArray method, QString path, std::optional<CancelToken> cancelToken,
                                              HttpHeaders extraHeaders, QueryItems query, std::optional<QJsonValue> body,
                                              std::optional<HttpRequest::RawBody> rawBody, bool decodeSuccess);
    QCoro::Task<QString> accessTokenAfterRefresh(std::optional<QString> rejectedToken);
    QCoro::Task<> refreshTokens();
    QCoro::Task<HttpResponse> postRefresh(QString refreshToken, CancelToken requestToken, quint64 startGeneration);
    void cancelInFlight(const QString& reason);
    void removeInFlight(const CancelToken& requestToken);

    std::unique_ptr<HttpTransport> m_transport;
    std::shared_ptr<RefreshTokenStore> m_tokenStore;
    std::shared_ptr<TimerFactory> m_timers;
    RetryDelay m_retryDelay;
    std::optional<QString> m_accessToken;
    quint64 m_generation = 0;
    SharedFuture<void> m_refreshing;
    std::vector<InFlight> m_inFlight;
    std::function<void()> m_onSessionExpired;
    quint64 m_onSessionExpiredId = 0;
    std::optional<AccountClosed> m_pendingCloseReason;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

// bindToScreen for requests that do not go through the request core (the media
// upload cancels its own request token with "screen closed").
CancelToken::Unlink bindRequestToScreen(const CancelToken& screenToken, std::function<void()> callback);

// The backend's base URL. Start-up puts in the app's setting, checked before the client uses it.
inline const Provider<QUrl> apiBaseUrlProvider = Provider<QUrl>::mustBeOverridden("apiBaseUrlProvider");

// Makes the client on a transport to the base URL (disposing the provider closes the
// client) with the refresh-token store and the app's timers.
std::shared_ptr<ApiClient> createApiClient(Ref& ref);

// The app's one API client.
inline const Provider<std::shared_ptr<ApiClient>> apiClientProvider{createApiClient, "apiClientProvider"};

// One cancel token per screen key ("compose", "chat-" + room id, ...), shared by every
// screen that watches the key and cancelled with the key + " closed" once none does.
// Screens pass it to each API call they make.
inline const AutoDisposeFamily<Provider<CancelToken>, QString> screenCancelTokenProvider{
    [](Ref& ref, const QString& key) {
        CancelToken token;
        ref.onDispose([token, key] { token.cancel(key + QStringLiteral(" closed")); });
        return token;
    },
    "screenCancelTokenProvider"};

} // namespace ravolin
