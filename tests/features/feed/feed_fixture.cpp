#include "features/feed/feed_fixture.h"

#include "core/async/time_providers.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"
#include "features/media/media_uploader.h"
#include "people/people_area.h"
#include "posts/posts_area.h"
#include "support/memory_secure_store.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>

namespace ravolin {

void PrintTo(const Post& post, std::ostream* out) {
    *out << post.toString().toStdString();
}

} // namespace ravolin

namespace ravolin::test {

using namespace Qt::StringLiterals;

namespace {

// Posts per page in these tests: small enough to page through a handful.
constexpr int kPageSize = 3;

} // namespace

SignedIn signedInAs(qint64 userId, const QString& name) {
    SignedIn state;
    state.account.id = userId;
    state.account.displayName = name;
    return state;
}

void FeedApp::setSession(SessionState state) {
    container->read(sessionControllerProvider.notifier()).setState(std::move(state));
}

FeedFixture::FeedFixture() {
    backend.start();
    me = backend.addUser(testbackend::NewUser{u"me@example.test"_s, {}, u"Me"_s});
    bo = backend.addUser(testbackend::NewUser{u"bo@example.test"_s, {}, u"Bo"_s});
    cy = backend.addUser(testbackend::NewUser{u"cy@example.test"_s, {}, u"Cy"_s});
    backend.people().befriend(me.id, bo.id);
    backend.posts().setPageSize(kPageSize);
    app = signIn(me);
}

FeedFixture::~FeedFixture() {
    // Requests still on the wire end with their clients, before the backend goes.
    app.reset();
}

std::unique_ptr<FeedApp> FeedFixture::signIn(const testbackend::SeededUser& user) {
    auto signedIn = std::make_unique<FeedApp>();
    signedIn->userId = user.id;
    signedIn->container = std::make_unique<ProviderContainer>(appOverrides(user, &signedIn->client));
    return signedIn;
}

std::vector<Override> FeedFixture::appOverrides(const testbackend::SeededUser& user, std::shared_ptr<ApiClient>* clientOut) {
    const testbackend::IssuedTokens tokens = backend.issueSession(user.id);
    auto client = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time),
                                              std::make_shared<TokenStore>(std::make_shared<MemorySecureStore>()), time);
    runTask(client->storeSession(Session(tokens.accessToken, tokens.refreshToken, user.id)));
    if (clientOut) {
        *clientOut = client;
    }
    const SessionState session = signedInAs(user.id, user.email.section(u'@', 0, 0));
    return {
        apiClientProvider.overrideWithValue(client),
        clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
        timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
        sessionControllerProvider.overrideWith([session] { return std::make_unique<ScriptedSession>(session); }),
    };
}

qint64 FeedFixture::addPost(qint64 authorId, const QString& text, const QString& visibility) {
    return backend.posts().addPost(testbackend::NewPost{authorId, text, visibility, {}});
}

QString FeedFixture::uploadPhoto(FeedApp& signedIn, QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    image.save(&jpeg, "JPEG");
    return runTask(signedIn.container->read(mediaUploaderProvider)->uploadJpegBytes(jpeg.data(), size.width(), size.height(), CancelToken()));
}

int FeedFixture::requestsOn(const QString& path, const QString& method) const {
    int count = 0;
    for (const testbackend::ReceivedRequest& request : backend.received(path)) {
        count += request.method == method ? 1 : 0;
    }
    return count;
}

void FeedFixture::waitFor(const std::function<bool()>& condition) {
    ASSERT_TRUE(waitUntil(condition));
}

QJsonObject postJson(qint64 id, qint64 authorId) {
    return QJsonObject{{u"id"_s, id},
                       {u"author"_s, QJsonObject{{u"id"_s, authorId}, {u"displayName"_s, u"Author"_s}, {u"avatar"_s, QJsonValue()}}},
                       {u"text"_s, u"Post %1"_s.arg(id)},
                       {u"visibility"_s, u"FRIENDS"_s},
                       {u"createdAt"_s, u"2026-01-01T10:00:00Z"_s},
                       {u"images"_s, QJsonArray()},
                       {u"likeCount"_s, 0},
                       {u"likedByMe"_s, false},
                       {u"likers"_s, QJsonArray()},
                       {u"commentCount"_s, 0},
                       {u"comments"_s, QJsonArray()},
                       {u"mine"_s, false},
                       {u"saved"_s, false}};
}

QJsonObject pageJson(const QList<QJsonObject>& posts, const QJsonValue& next) {
    QJsonArray list;
    for (const QJsonObject& post : posts) {
        list.append(post);
    }
    return QJsonObject{{u"posts"_s, list}, {u"next"_s, next}};
}

} // namespace ravolin::test
