/*
 * Sets up the loopback environment for the network tests: sockets that stall on purpose, and a
 * fixture that joins a backend, a client and one fake clock. The backend has to start first,
 * because the client is built from its base URL. Waiting mixes two kinds of time: socket events
 * arrive in real time, while timeouts and delays pass only when the fake clock is advanced.
 */
#include "net_fixture.h"

#include "core/async/run_task.h"
#include "core/net/session.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <stdexcept>
#include <QDeadlineTimer>
#include <QTimer>

namespace ravolin::test {

namespace {

using namespace std::chrono_literals;

// How often the drive loop wakes up to look at its condition.
constexpr std::chrono::milliseconds kWakeInterval = 5ms;
// The most fake time a drive may move before it gives up.
constexpr std::chrono::minutes kDriveLimit{10};

// Processes events until the next one arrives, waking up now and then regardless.
void processSomeEvents() {
    // WaitForMoreEvents blocks until something happens, so without this timer a silent socket
    // could hold the caller for good and its deadline would never be looked at.
    QTimer wake;
    wake.start(kWakeInterval);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

SilentListener::SilentListener(Mode mode) {
    // The port stays 0 in the zeroed address, so bind picks a free one. getsockname then writes
    // the chosen port back into the address, which the filler connection below needs as well.
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener, mode == Mode::neverConnects ? 0 : 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    if (mode == Mode::neverConnects) {
        // With a backlog of 0 the one queued connection fills the queue; the kernel drops
        // later connection attempts, which then never complete.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            throw std::runtime_error("cannot fill the listen queue");
        }
    }
}

SilentListener::~SilentListener() {
    // The filler exists only in neverConnects mode; in the other mode it is still -1.
    if (m_filler >= 0) {
        ::close(m_filler);
    }
    ::close(m_listener);
}

QUrl SilentListener::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

NetTest::NetTest() {
    backend = std::make_unique<testbackend::TestBackend>(testbackend::TestBackend::Options{{}, time, time, {}});
    backend->start();
    client = clientFor(backend->baseUrl());
}

// Runs while the client, the clock and the backend still exist, since members are destroyed only
// after this body.
NetTest::~NetTest() {
    client->close();
    // Aborted requests end on a later turn.
    time->settle();
}

// Overwrites user and tokens, so after a second call they describe only the latest user.
void NetTest::signIn(const QString& email) {
    user = backend->addUser({email, {}, QStringLiteral("Ada")});
    tokens = backend->issueSession(user.id);
    runTask(client->storeSession(Session(tokens.accessToken, tokens.refreshToken, tokens.userId)));
}

std::shared_ptr<ApiClient> NetTest::clientFor(const QUrl& baseUrl) const {
    return std::make_shared<ApiClient>(std::make_unique<HttpTransport>(baseUrl, HttpTimeouts{}, time, time), tokenStore, time);
}

// Gives up after 10 s of real time or once more than 10 minutes of fake time have passed. FAIL
// returns from this function only, so the calling test goes on.
void NetTest::drive(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10s);
    std::chrono::milliseconds moved{0};
    while (!done()) {
        if (deadline.hasExpired() || moved > kDriveLimit) {
            FAIL() << "the task did not end";
        }
        // The clock stands still while a request is active, so network latency adds nothing to
        // fake time: a 3 ms wait between requests costs exactly three steps.
        if (!client->transport().activeRequests().isEmpty()) {
            processSomeEvents();
        } else {
            time->advance(1ms);
            moved += 1ms;
        }
    }
}

bool NetTest::receivingOn(const QString& path) const {
    for (const auto& request : client->transport().activeRequests()) {
        if (request.path == path && request.stage == HttpStage::receiving) {
            return true;
        }
    }
    return false;
}

void NetTest::watchExpiry() {
    // The reason is read inside the callback because the client holds it only while the expiry is
    // being reported.
    client->setOnSessionExpired([this] { expiries.append(client->pendingCloseReason()); });
}

// Looks straight into the store's values, so an absent token is told apart from an empty one.
std::optional<QString> NetTest::storedRefreshToken() const {
    return secureStore->values.contains(kRefreshTokenKey) ? std::optional(secureStore->values.value(kRefreshTokenKey))
                                                          : std::nullopt;
}

bool NetTest::isInvalidRefreshToken(const std::optional<ApiError>& error) {
    return error && error->kind() == ApiErrorKind::http && error->status() == 401 &&
           error->code() == QStringLiteral("INVALID_REFRESH_TOKEN");
}

} // namespace ravolin::test
