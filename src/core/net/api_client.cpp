#include "core/net/api_client.h"

#include "app/start_up.h"
#include "core/async/time_providers.h"
#include "core/util/log.h"
#include "features/auth/data/session.h"
#include "features/auth/data/token_store.h"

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
// Where the token pair is renewed.
const QString kRefreshPath = QStringLiteral("/v1/auth/refresh");
// Where the server is told that a session is over.
const QString kLogoutPath = QStringLiteral("/v1/auth/logout");

ApiError cancelled() {
    return ApiError(ApiErrorKind::cancelled);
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

QList<std::pair<QString, QString>> queryItems(const QVariantMap& query) {
    QList<std::pair<QString, QString>> items;
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        items.append({it.key(), it.value().toString()});
    }
    return items;
}

} // namespace

// One attempt of a request on the wire: listed in inFlight (so that clearing the
// session cancels it) and linked to its screen token, for as long as it lives.
class ApiClient::Attempt {
public:
    Attempt(ApiClient& client, const std::optional<CancelToken>& screenToken) : m_client(client) {
        CancelToken::Unlink unlink = [] {};
        if (screenToken) {
            unlink = bindToScreen(*screenToken, [token = m_token] { token.cancel(kScreenClosed); });
        }
        client.m_inFlight.push_back({m_token, std::move(unlink)});
    }
    ~Attempt() { m_client.removeInFlight(m_token); }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    const CancelToken& token() const { return m_token; }

private:
    ApiClient& m_client;
    CancelToken m_token;
};

ApiClient::ApiClient(std::unique_ptr<HttpTransport> transport, std::shared_ptr<TokenStore> tokenStore,
                     std::shared_ptr<TimerFactory> timers)
    : m_transport(std::move(transport)), m_tokenStore(std::move(tokenStore)), m_timers(std::move(timers)),
      m_retryDelay([](int attempt) { return attempt * kRetryStep; }) {}

ApiClient::~ApiClient() = default;

QCoro::Task<QJsonObject> ApiClient::get(QString path, QVariantMap query, std::optional<CancelToken> cancelToken) {
    return request(QByteArrayLiteral("GET"), std::move(path), std::move(cancelToken), {}, std::move(query), std::nullopt);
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

QCoro::Task<QJsonObject> ApiClient::request(QByteArray method, QString path, std::optional<CancelToken> cancelToken,
                                            HttpHeaders extraHeaders, QVariantMap query, std::optional<QJsonValue> body) {
    const auto self = shared_from_this();
    const bool authPath = path.startsWith(kAuthPathPrefix);
    const quint64 startGeneration = m_generation;
    const auto items = queryItems(query);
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
            const HttpResponse response = co_await m_transport->send(
                HttpRequest{method, path, items, withBearer(extraHeaders, sentToken), body}, attempt.token());
            co_return response.data.isObject() ? response.data.toObject() : QJsonObject();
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
                    co_await guardedWait(refreshOnce(), cancelToken);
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
            co_await waitRetryDelay(m_retryDelay(retryCount), cancelToken);
            if (m_generation != startGeneration) {
                throw cancelled();
            }
            continue;
        }
        throw *failure;
    }
}

SharedFuture<void> ApiClient::refreshOnce() {
    // A refresh that has ended only waits for its slot to be cleared; it is not running.
    if (m_refreshing.isValid() && !m_refreshing.isCompleted()) {
        return m_refreshing;
    }
    const SharedFuture<void> running = share(refreshTokens());
    m_refreshing = running;
    // Registered before any caller can wait: the slot is free again when they resume.
    running.onComplete([weak = weak_from_this(), running] {
        if (const auto self = weak.lock(); self && self->m_refreshing == running) {
            self->m_refreshing = SharedFuture<void>();
        }
    });
    return running;
}

QCoro::Task<> ApiClient::refreshTokens() {
    const auto self = shared_from_this();
    const quint64 startGeneration = m_generation;
    const bool heldAccessToken = m_accessToken.has_value();

    std::optional<QString> storedToken;
    std::exception_ptr readFailure;
    try {
        storedToken = co_await m_tokenStore->readStoredRefreshToken();
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (m_generation != startGeneration) {
        throw cancelled();
    }
    if (readFailure) {
        logFailure(QStringLiteral("refresh: stored token unreadable"), readFailure);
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
    const auto self = shared_from_this();
    HttpTimeouts timeouts = m_transport->timeouts();
    timeouts.receive = kRefreshReceiveTimeout;
    const HttpRequest refresh{QByteArrayLiteral("POST"), kRefreshPath, {}, {}, QJsonObject{{QStringLiteral("refreshToken"), refreshToken}}};
    std::optional<HttpFailure> first;
    try {
        co_return co_await m_transport->send(refresh, requestToken, timeouts);
    } catch (const HttpFailure& failure) {
        first = failure;
    }
    // The post may have reached the server and rotated the token; the server still takes
    // the old one for a short while, so one immediate repeat is safe. A connection that
    // never stood reached nothing.
    const bool mayHaveArrived = ApiError::fromHttpFailure(*first).kind() == ApiErrorKind::network &&
                                first->type() != HttpFailureType::connectionTimeout;
    if (mayHaveArrived && m_generation == startGeneration) {
        co_return co_await m_transport->send(refresh, requestToken, timeouts);
    }
    throw *first;
}

QCoro::Task<QString> ApiClient::ensureAccessToken(std::optional<QString> rejectedToken) {
    const auto self = shared_from_this();
    const quint64 startGeneration = m_generation;
    if (!m_accessToken || m_accessToken == rejectedToken) {
        co_await refreshOnce();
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

QCoro::Task<> ApiClient::guardedWait(SharedFuture<void> future, std::optional<CancelToken> cancelToken, bool endOnSessionEnd) {
    if (!cancelToken && !endOnSessionEnd) {
        co_await future;
        co_return;
    }
    Completer<void> done;
    CancelToken::Unlink unlinkScreen = [] {};
    CancelToken::Unlink unlinkSession = [] {};
    if (cancelToken) {
        unlinkScreen = bindToScreen(*cancelToken, [done] { done.completeError(std::make_exception_ptr(cancelled())); });
    }
    if (endOnSessionEnd) {
        unlinkSession =
            m_sessionEnded.onCancel([done](const QString&) { done.completeError(std::make_exception_ptr(cancelled())); });
    }
    future.onComplete([done, future] {
        try {
            future.result();
            done.complete();
        } catch (...) {
            done.completeError(std::current_exception());
        }
    });
    struct Unlinks {
        CancelToken::Unlink& screen;
        CancelToken::Unlink& session;
        ~Unlinks() {
            screen();
            session();
        }
    } unlinks{unlinkScreen, unlinkSession};
    co_await done.future();
}

CancelToken::Unlink ApiClient::bindToScreen(const CancelToken& screenToken, std::function<void()> callback) {
    return screenToken.onCancel([callback = std::move(callback)](const QString&) { callback(); });
}

CancelToken::Unlink bindRequestToScreen(const CancelToken& screenToken, std::function<void()> callback) {
    return ApiClient::bindToScreen(screenToken, std::move(callback));
}

QCoro::Task<> ApiClient::waitRetryDelay(std::chrono::milliseconds delay, std::optional<CancelToken> cancelToken) {
    // Stopped when the wait ends early, since nothing else waits for it; the delay then
    // counts as over, so that nothing stays attached to a future that would never end.
    struct Delay {
        Completer<void> elapsed;
        ~Delay() { elapsed.complete(); }
    } delayed;
    const auto timer = m_timers->start(delay, [elapsed = delayed.elapsed] { elapsed.complete(); });
    co_await guardedWait(delayed.elapsed.future(), std::move(cancelToken), true);
}

QCoro::Task<> ApiClient::storeSession(Session session) {
    const auto self = shared_from_this();
    m_accessToken = session.accessToken();
    std::exception_ptr failure;
    try {
        co_await m_tokenStore->writeRefreshToken(session.refreshToken());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (m_accessToken == session.accessToken()) {
            m_accessToken.reset();
        }
        logFailure(QStringLiteral("session not stored"), failure);
        throw ApiError(ApiErrorKind::unknown);
    }
}

QCoro::Task<> ApiClient::deleteStoredRefreshToken() {
    const auto self = shared_from_this();
    try {
        co_await m_tokenStore->deleteRefreshToken();
    } catch (...) {
        logFailure(QStringLiteral("storage not cleared"), std::current_exception());
    }
}

QCoro::Task<> ApiClient::clearSession() {
    const auto self = shared_from_this();
    ++m_generation;
    m_accessToken.reset();
    m_refreshing = SharedFuture<void>();
    std::exchange(m_sessionEnded, CancelToken()).cancel(kSessionEnded);
    // Emptied first: a cancelled request ends its turn inside this loop.
    const std::vector<InFlight> entries = std::exchange(m_inFlight, {});
    for (const InFlight& entry : entries) {
        entry.unlink();
        entry.requestToken.cancel(kSessionEnded);
    }
    co_await m_tokenStore->deleteRefreshToken();
}

QCoro::Task<> ApiClient::expireSession(std::optional<AccountClosed> reason) {
    const auto self = shared_from_this();
    try {
        co_await clearSession();
    } catch (...) {
        logFailure(QStringLiteral("session expired: storage not cleared"), std::current_exception());
    }
    m_pendingCloseReason = reason;
    // Called through a copy: the callback may remove itself (its owner let go of the
    // client while handling the expiry), which must not destroy it while it runs.
    if (const std::function<void()> onSessionExpired = m_onSessionExpired) {
        try {
            onSessionExpired();
        } catch (...) {
            logFailure(QStringLiteral("onSessionExpired failed"), std::current_exception());
        }
    }
    m_pendingCloseReason.reset();
    throw ApiError::invalidRefreshToken();
}

QCoro::Task<> ApiClient::logout() {
    const auto self = shared_from_this();
    std::optional<QString> storedToken;
    try {
        storedToken = co_await m_tokenStore->readStoredRefreshToken();
    } catch (...) {
        logFailure(QStringLiteral("logout: stored token unreadable"), std::current_exception());
    }
    try {
        co_await clearSession();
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
    const auto self = shared_from_this();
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
    m_transport->close();
}

std::shared_ptr<ApiClient> createApiClient(Ref& ref) {
    checkApiBaseUrl();
    auto timers = ref.read(timerFactoryProvider);
    auto transport = std::make_unique<HttpTransport>(QUrl(apiBaseUrl()), HttpTimeouts{}, timers, ref.read(clockProvider));
    auto client = std::make_shared<ApiClient>(std::move(transport), ref.read(tokenStoreProvider), timers);
    ref.onDispose([client] { client->close(); });
    return client;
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
