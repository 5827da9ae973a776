#include "core/net/api_client.h"

#include "core/async/time_providers.h"
#include "core/async/until.h"
#include "core/net/session.h"
#include "core/util/log.h"

#include <QJsonObject>

namespace ravolin {

namespace {

using namespace std::chrono_literals;

// A GET is sent at most this many extra times after network failures.
constexpr int kMaxGetRetries = 2;
// The wait before the n-th retry of a GET is n times this.
constexpr std::chrono::milliseconds kRetryStep = 500ms;
// The refresh waits less for its answer than other requests: every request behind it waits too.
constexpr std::chrono::milliseconds kRefreshReceiveTimeout = 10s;
// Every timeout of the logout request: sign-out must not hang on the server.
constexpr std::chrono::milliseconds kLogoutTimeout = 5s;

// Why a request ends when its screen closes.
const QString kScreenClosed = QStringLiteral("screen closed");
// Why requests and waits end when the session is cleared.
const QString kSessionEnded = QStringLiteral("session ended");
// Why requests and waits end when the client closes.
const QString kClientClosed = QStringLiteral("client closed");
// Where the token pair is renewed.
const QString kRefreshPath = QStringLiteral("/v1/auth/refresh");
// Where the server is told that a session is over.
const QString kLogoutPath = QStringLiteral("/v1/auth/logout");

ApiError cancelled() {
    return ApiError(ApiErrorKind::cancelled);
}

// A call that ended early, on its screen's token, at the end of the session or with the
// client, fails as the client's callers expect it: as an ApiError of kind cancelled.
template <typename T>
QCoro::Task<T> cancelledAsApiError(QCoro::Task<T> call) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
        } else {
            co_return co_await std::move(call);
        }
    } catch (const Cancelled&) {
        throw cancelled();
    }
}

// The reason when the server says the account is closed; none for any other error.
std::optional<AccountClosed> closedAccount(const ApiError& error) {
    if (error.kind() != ApiErrorKind::http || error.status() != 403 || !error.code()) {
        return std::nullopt;
    }
    if (*error.code() == QStringLiteral("ACCOUNT_BANNED")) {
        return AccountClosed::banned;
    }
    if (*error.code() == QStringLiteral("ACCOUNT_DELETED")) {
        return AccountClosed::deleted;
    }
    return std::nullopt;
}

HttpHeaders withBearer(HttpHeaders headers, const std::optional<QString>& token) {
    if (!token) {
        return headers;
    }
    headers.removeIf([](const auto& header) { return header.first.compare("authorization", Qt::CaseInsensitive) == 0; });
    headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()});
    return headers;
}

ApiClient::QueryItems queryItems(const QVariantMap& query) {
    ApiClient::QueryItems items;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        items.append({it.key(), it.value().toString()});
    }
    return items;
}

} // namespace

// One attempt of a request, on the wire and in its waits for a refresh or a retry:
// listed in inFlight (so that clearing the session or closing the client cancels it)
// and linked to its screen token, for as long as it lives.
class ApiClient::Attempt {
public:
    Attempt(ApiClient& client, const std::optional<CancelToken>& screenToken)
        : m_client(client), m_clientLifetime(client.m_lifetime.token()) {
        CancelToken::Unlink unlink = [] {};
        if (screenToken) {
            unlink = bindToScreen(*screenToken, [token = m_token] { token.cancel(kScreenClosed); });
        }
        client.m_inFlight.push_back({m_token, std::move(unlink)});
    }
    ~Attempt() {
        // Ends also while a request unwinds from a client that is gone, which emptied its list when it closed.
        if (!m_clientLifetime.isCancelled()) {
            m_client.removeInFlight(m_token);
        }
    }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    const CancelToken& token() const { return m_token; }

private:
    ApiClient& m_client;
    CancelToken m_clientLifetime;
    CancelToken m_token;
};

ApiClient::ApiClient(std::unique_ptr<HttpTransport> transport, std::shared_ptr<RefreshTokenStore> tokenStore,
                     std::shared_ptr<TimerFactory> timers)
    : m_transport(std::move(transport)), m_tokenStore(std::move(tokenStore)), m_timers(std::move(timers)),
      m_retryDelay([](int attempt) { return attempt * kRetryStep; }) {}

ApiClient::~ApiClient() {
    close();
}

QCoro::Task<QJsonObject> ApiClient::get(QString path, QVariantMap query, std::optional<CancelToken> cancelToken) {
    return request(QByteArrayLiteral("GET"), std::move(path), std::move(cancelToken), {}, std::move(query), std::nullopt);
}

QCoro::Task<QJsonObject> ApiClient::getInOrder(QString path, QueryItems query, std::optional<CancelToken> cancelToken) {
    return cancelledAsApiError(send(QByteArrayLiteral("GET"), std::move(path), std::move(cancelToken), {}, std::move(query),
                                    std::nullopt, std::nullopt));
}

QCoro::Task<QByteArray> ApiClient::getText(QString path, QVariantMap query, std::optional<CancelToken> cancelToken) {
    const HttpResponse response = co_await cancelledAsApiError(sendForResponse(
        QByteArrayLiteral("GET"), std::move(path), std::move(cancelToken), {}, queryItems(query), std::nullopt, std::nullopt, false));
    co_return response.body;
}

QCoro::Task<QJsonObject> ApiClient::post(QString path, std::optional<QJsonValue> body, HttpHeaders extraHeaders,
                                         std::optional<CancelToken> cancelToken) {
    return request(QByteArrayLiteral("POST"), std::move(path), std::move(cancelToken), std::move(extraHeaders), {},
                   std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::put(QString path, std::optional<QJsonValue> body, std::optional<CancelToken> cancelToken) {
    return request(QByteArrayLiteral("PUT"), std::move(path), std::move(cancelToken), {}, {}, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::deleteResource(QString path, std::optional<QJsonValue> body,
                                                   std::optional<CancelToken> cancelToken) {
    return request(QByteArrayLiteral("DELETE"), std::move(path), std::move(cancelToken), {}, {}, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::patch(QString path, std::optional<CancelToken> cancelToken, QJsonValue body) {
    return request(QByteArrayLiteral("PATCH"), std::move(path), std::move(cancelToken), {}, {}, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::postJsonText(QString path, QString jsonText, std::optional<CancelToken> cancelToken) {
    return cancelledAsApiError(send(QByteArrayLiteral("POST"), std::move(path), std::move(cancelToken), {}, {}, std::nullopt,
                                    HttpRequest::RawBody{QByteArrayLiteral("application/json"), jsonText.toUtf8()}));
}

QCoro::Task<QJsonObject> ApiClient::request(QByteArray method, QString path, std::optional<CancelToken> cancelToken,
                                            HttpHeaders extraHeaders, QVariantMap query, std::optional<QJsonValue> body) {
    return cancelledAsApiError(send(std::move(method), std::move(path), std::move(cancelToken), std::move(extraHeaders),
                                    queryItems(query), std::move(body), std::nullopt));
}

QCoro::Task<QJsonObject> ApiClient::send(QByteArray method, QString path, std::optional<CancelToken> cancelToken,
                                         HttpHeaders extraHeaders, QueryItems items, std::optional<QJsonValue> body,
                                         std::optional<HttpRequest::RawBody> rawBody) {
    const HttpResponse response = co_await sendForResponse(std::move(method), std::move(path), std::move(cancelToken),
                                                           std::move(extraHeaders), std::move(items), std::move(body),
                                                           std::move(rawBody), true);
    co_return response.data.isObject() ? response.data.toObject() : QJsonObject();
}

QCoro::Task<HttpResponse> ApiClient::sendForResponse(QByteArray method, QString path, std::optional<CancelToken> cancelToken,
                                                     HttpHeaders extraHeaders, QueryItems items, std::optional<QJsonValue> body,
                                                     std::optional<HttpRequest::RawBody> rawBody, bool decodeSuccess) {
    const bool authPath = path.startsWith(kAuthPathPrefix);
    const quint64 startGeneration = m_generation;
    bool refreshed = false;
    int retryCount = 0;
    for (;;) {
        if (cancelToken && cancelToken->isCancelled()) {
            throw cancelled();
        }
        // Read anew on every attempt: a refresh may have replaced it.
        const std::optional<QString> sentToken = authPath ? std::nullopt : m_accessToken;
        const Attempt attempt(*this, cancelToken);
        std::optional<ApiError> failure;
        try {
            HttpRequest request{method, path, items, withBearer(extraHeaders, sentToken), body, rawBody};
            request.decodeSuccess = decodeSuccess;
            co_return co_await m_lifetime.guard(m_transport->send(std::move(request), attempt.token()));
        } catch (const HttpFailure& transportFailure) {
            failure = ApiError::fromHttpFailure(transportFailure);
        }

        if (failure->kind() == ApiErrorKind::cancelled || m_generation != startGeneration) {
            throw cancelled();
        }
        if (!authPath) {
            if (const auto reason = closedAccount(*failure)) {
                co_await expireSession(reason);
            }
            if (failure->status() == 401 && !refreshed) {
                const bool replacedMeanwhile = m_accessToken && m_accessToken != sentToken;
                if (!replacedMeanwhile) {
                    co_await m_lifetime.guard(untilCancelled(refreshOnce(), attempt.token()));
                    if (m_generation != startGeneration) {
                        throw cancelled();
                    }
                }
                refreshed = true;
                continue;
            }
        }
        if (method == "GET" && failure->kind() == ApiErrorKind::network && retryCount < kMaxGetRetries) {
            ++retryCount;
            co_await m_lifetime.guard(m_timers->delay(m_retryDelay(retryCount), attempt.token()));
            if (m_generation != startGeneration) {
                throw cancelled();
            }
            continue;
        }
        throw *failure;
    }
}

SharedFuture<void> ApiClient::refreshOnce() {
    // A refresh that has ended stays in its slot with its outcome, but it is not running:
    // a caller that resumes after it gets a new one.
    if (m_refreshing.isValid() && !m_refreshing.isCompleted()) {
        return m_refreshing;
    }
    m_refreshing = share(cancelledAsApiError(refreshTokens()));
    return m_refreshing;
}

QCoro::Task<> ApiClient::refreshTokens() {
    const quint64 startGeneration = m_generation;
    const bool heldAccessToken = m_accessToken.has_value();

    std::optional<QString> storedToken;
    std::exception_ptr readFailure;
    try {
        storedToken = co_await m_lifetime.guard(m_tokenStore->readStoredRefreshToken());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (m_generation != startGeneration) {
        throw cancelled();
    }
    if (readFailure) {
        // A locked or missing keychain says nothing about the session: it is kept, and
        // whoever waits can try again once the keychain answers.
        logFailure(QStringLiteral("refresh: stored token unreadable"), readFailure);
        throw ApiError::secureStoreUnavailable();
    }
    if (!storedToken) {
        if (heldAccessToken) {
            co_await expireSession();
        }
        throw ApiError::invalidRefreshToken();
    }

    const Attempt attempt(*this, std::nullopt);
    HttpResponse response;
    std::optional<HttpFailure> failure;
    try {
        response = co_await postRefresh(*storedToken, attempt.token(), startGeneration);
    } catch (const HttpFailure& transportFailure) {
        failure = transportFailure;
    }
    if (m_generation != startGeneration) {
        throw cancelled();
    }
    if (failure) {
        const ApiError error = ApiError::fromHttpFailure(*failure);
        if (error.code() == QStringLiteral("INVALID_REFRESH_TOKEN")) {
            co_await expireSession();
        }
        if (const auto reason = closedAccount(error)) {
            co_await expireSession(reason);
        }
        throw error;
    }

    const Session session = decodeOrFail(QStringLiteral("refresh"), [&] {
        if (!response.data.isObject()) {
            throw FormatError(QStringLiteral("the refresh answer is not an object"));
        }
        return Session::fromJson(response.data.toObject());
    });

    std::exception_ptr storeFailure;
    try {
        co_await storeSession(session);
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (storeFailure) {
        if (m_generation != startGeneration) {
            throw cancelled();
        }
        logFailure(QStringLiteral("refresh: new token not stored"), storeFailure);
        co_await expireSession();
    }
    if (m_generation != startGeneration) {
        // The session was cleared while the pair was written: the write may have landed
        // after the clear's delete, and must not outlive it.
        if (!m_accessToken) {
            co_await deleteStoredRefreshToken();
        }
        throw cancelled();
    }
}

QCoro::Task<HttpResponse> ApiClient::postRefresh(QString refreshToken, CancelToken requestToken, quint64 startGeneration) {
    HttpTimeouts timeouts = m_transport->timeouts();
    timeouts.receive = kRefreshReceiveTimeout;
    const HttpRequest refresh{QByteArrayLiteral("POST"), kRefreshPath, {}, {}, QJsonObject{{QStringLiteral("refreshToken"), refreshToken}}};
    std::optional<HttpFailure> first;
    try {
        co_return co_await m_lifetime.guard(m_transport->send(refresh, requestToken, timeouts));
    } catch (const HttpFailure& failure) {
        first = failure;
    }
    // The post may have reached the server and rotated the token; the server still takes
    // the old one for a short while, so one immediate repeat is safe. A connection that
    // never stood reached nothing.
    const bool mayHaveArrived = ApiError::fromHttpFailure(*first).kind() == ApiErrorKind::network &&
                                first->type() != HttpFailureType::connectionTimeout;
    if (mayHaveArrived && m_generation == startGeneration) {
        co_return co_await m_lifetime.guard(m_transport->send(refresh, requestToken, timeouts));
    }
    throw *first;
}

QCoro::Task<QString> ApiClient::ensureAccessToken(std::optional<QString> rejectedToken) {
    return cancelledAsApiError(accessTokenAfterRefresh(std::move(rejectedToken)));
}

QCoro::Task<QString> ApiClient::accessTokenAfterRefresh(std::optional<QString> rejectedToken) {
    const quint64 startGeneration = m_generation;
    if (!m_accessToken || m_accessToken == rejectedToken) {
        co_await m_lifetime.guard(refreshOnce());
        if (m_generation != startGeneration) {
            throw cancelled();
        }
    }
    if (!m_accessToken) {
        throw ApiError::invalidRefreshToken();
    }
    // A copy: QCoro moves from an lvalue handed to co_return.
    co_return QString(*m_accessToken);
}

CancelToken::Unlink ApiClient::bindToScreen(const CancelToken& screenToken, std::function<void()> callback) {
    return screenToken.onCancel([callback = std::move(callback)](const QString&) { callback(); });
}

CancelToken::Unlink bindRequestToScreen(const CancelToken& screenToken, std::function<void()> callback) {
    return ApiClient::bindToScreen(screenToken, std::move(callback));
}

QCoro::Task<> ApiClient::storeSession(Session session) {
    m_accessToken = session.accessToken();
    std::exception_ptr failure;
    try {
        co_await m_lifetime.guard(m_tokenStore->writeRefreshToken(session.refreshToken()));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (m_accessToken == session.accessToken()) {
            m_accessToken.reset();
        }
        logFailure(QStringLiteral("session not stored"), failure);
        throw ApiError::secureStoreUnavailable();
    }
}

QCoro::Task<> ApiClient::deleteStoredRefreshToken() {
    try {
        co_await m_tokenStore->deleteRefreshToken();
    } catch (...) {
        logFailure(QStringLiteral("storage not cleared"), std::current_exception());
    }
}

QCoro::Task<> ApiClient::clearSession() {
    ++m_generation;
    m_accessToken.reset();
    m_refreshing = SharedFuture<void>();
    cancelInFlight(kSessionEnded);
    co_await m_tokenStore->deleteRefreshToken();
}

QCoro::Task<> ApiClient::expireSession(std::optional<AccountClosed> reason) {
    try {
        co_await m_lifetime.guard(clearSession());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("session expired: storage not cleared"), std::current_exception());
    }
    m_pendingCloseReason = reason;
    // Called through a copy: the callback may remove itself (its owner let go of the
    // client while handling the expiry), which must not destroy it while it runs.
    if (const std::function<void()> onSessionExpired = m_onSessionExpired) {
        // The callback may also end the client itself: then nothing of it is touched again.
        const CancelToken lifetime = m_lifetime.token();
        try {
            onSessionExpired();
        } catch (...) {
            logFailure(QStringLiteral("onSessionExpired failed"), std::current_exception());
        }
        if (lifetime.isCancelled()) {
            throw LifetimeEnded();
        }
    }
    m_pendingCloseReason.reset();
    throw ApiError::invalidRefreshToken();
}

QCoro::Task<> ApiClient::logout() {
    std::optional<QString> storedToken;
    try {
        storedToken = co_await m_lifetime.guard(m_tokenStore->readStoredRefreshToken());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("logout: stored token unreadable"), std::current_exception());
    }
    try {
        co_await m_lifetime.guard(clearSession());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("logout: storage not cleared"), std::current_exception());
    }
    if (!storedToken) {
        co_return;
    }
    const HttpRequest logoutRequest{QByteArrayLiteral("POST"), kLogoutPath, {}, {},
                                    QJsonObject{{QStringLiteral("refreshToken"), *storedToken}}};
    try {
        co_await m_transport->send(logoutRequest, CancelToken(), HttpTimeouts{kLogoutTimeout, kLogoutTimeout, kLogoutTimeout});
    } catch (const HttpFailure&) {
        // The session is over locally; the server forgets it on its own in time.
    }
}

QCoro::Task<> ApiClient::dropOvertakenSession(QString accessToken) {
    if (m_accessToken == accessToken) {
        co_await clearSession();
    } else if (!m_accessToken) {
        co_await m_tokenStore->deleteRefreshToken();
    }
}

quint64 ApiClient::setOnSessionExpired(std::function<void()> callback) {
    m_onSessionExpired = std::move(callback);
    return ++m_onSessionExpiredId;
}

void ApiClient::removeOnSessionExpired(quint64 id) {
    if (id == m_onSessionExpiredId) {
        m_onSessionExpired = nullptr;
    }
}

void ApiClient::close() {
    m_lifetime.cut();
    cancelInFlight(kClientClosed);
    m_transport->close();
}

std::shared_ptr<ApiClient> createApiClient(Ref& ref) {
    auto timers = ref.read(timerFactoryProvider);
    auto transport = std::make_unique<HttpTransport>(ref.read(apiBaseUrlProvider), HttpTimeouts{}, timers, ref.read(clockProvider));
    auto client = std::make_shared<ApiClient>(std::move(transport), ref.read(refreshTokenStoreProvider), timers);
    ref.onDispose([client] { client->close(); });
    return client;
}

void ApiClient::cancelInFlight(const QString& reason) {
    // Emptied first: a cancelled request ends its turn inside this loop.
    const std::vector<InFlight> entries = std::exchange(m_inFlight, {});
    for (const InFlight& entry : entries) {
        entry.unlink();
        entry.requestToken.cancel(reason);
    }
}

void ApiClient::removeInFlight(const CancelToken& requestToken) {
    const auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                                 [&](const InFlight& entry) { return entry.requestToken == requestToken; });
    if (it == m_inFlight.end()) {
        return;
    }
    const CancelToken::Unlink unlink = std::move(it->unlink);
    m_inFlight.erase(it);
    unlink();
}

} // namespace ravolin
