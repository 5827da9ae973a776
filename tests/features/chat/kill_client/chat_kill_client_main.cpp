// The client of the chat kill test: a signed-in user's chat repository on real time, on a
// store and an outbox folder that survive it, sending a burst of numbered messages (every
// few with a photo) to one room. The kill test ends it with SIGKILL (at random moments,
// or at a kill point it names in RAVOLIN_KILL_AT) and starts it again. Each number whose
// send the app accepted goes into the ledger before the next is sent, and is never sent
// again: the app owns it from then on. Each start sends the numbers neither the ledger
// nor the store holds (a send the kill interrupted), so that whatever the store holds
// goes out through the outbox after the sync. It exits 0 once every number is stored
// and confirmed.
//
// chat_kill_client <api base url> <access token> <refresh token> <user id> <room id>
//                  <data folder> <messages> <photo every> <ledger file>

#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"
#include "features/chat/data/chat_repository.h"
#include "features/chat/kill_client/kill_ledger.h"
#include "features/media/media_uploader.h"
#include "support/memory_secure_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>
#include <cstdio>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

// How often the client looks whether it is online and whether it is done.
constexpr std::chrono::milliseconds kPollInterval{50};
// The most messages of the room one look reads.
constexpr int kReadAll = 1'000'000;

struct Arguments {
    QUrl apiBase;
    QString accessToken;
    QString refreshToken;
    qint64 userId = 0;
    qint64 roomId = 0;
    QString dataFolder;
    int messages = 0;
    int photoEvery = 0;
    QString ledger;
};

QString textOf(int number) {
    return QStringLiteral("kill-%1").arg(number);
}

// A photo written into the outbox, as the media preparation leaves one there.
PreparedAttachment preparePhoto(const QString& outbox) {
    const qint64 size = 2048 + QRandomGenerator::global()->bounded(60'000);
    const QString path = QDir(outbox).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'k')) != size) {
        throw FileSystemError(QStringLiteral("photo not prepared"));
    }
    PreparedAttachment photo;
    photo.kind = ChatMediaKind::image;
    photo.path = path;
    photo.mime = QStringLiteral("image/jpeg");
    photo.size = size;
    photo.width = 640;
    photo.height = 480;
    return photo;
}

QCoro::Task<int> run(Arguments args) {
    const QString databases = QDir(args.dataFolder).filePath(QStringLiteral("databases"));
    const QString outbox = QDir(args.dataFolder).filePath(QStringLiteral("chat_outbox"));
    QDir().mkpath(databases);
    QDir().mkpath(outbox);
    const auto clock = std::make_shared<SystemClock>();
    const auto timers = std::make_shared<QtTimerFactory>();
    auto client = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(args.apiBase, HttpTimeouts{}, timers, clock),
                                              std::make_shared<TokenStore>(std::make_shared<test::MemorySecureStore>()), timers);
    co_await client->storeSession(Session(args.accessToken, args.refreshToken, args.userId));
    const ChatDatabaseFactory holder{std::make_shared<DatabaseFactory>(), [databases]() -> QCoro::Task<QString> { co_return databases; }};
    const std::shared_ptr<ChatStore> store = co_await ChatStore::open(holder, args.userId, outbox);

    ChatRepository::Setup setup;
    setup.userId = args.userId;
    Completer<std::shared_ptr<ChatStore>> opened;
    opened.complete(store);
    setup.store = opened.future();
    setup.api = std::make_shared<ChatsApi>(client, clock);
    setup.connect = [timers](QUrl url) { return connectChatSocket(std::move(url), timers); };
    setup.accessToken = [client](std::optional<QString> refused) { return client->ensureAccessToken(std::move(refused)); };
    setup.socketUrl = chatSocketUrl(args.apiBase);
    setup.clock = clock;
    setup.timers = timers;
    setup.outboxDirectory = fixedFolderGetter(outbox);
    setup.uploader = std::make_shared<MediaUploader>(client, std::make_shared<MediaHttpClient>(timers, clock), false);
    auto repository = std::make_shared<ChatRepository>(std::move(setup));
    repository->resume();

    test::KillLedger ledger(args.ledger);
    const QSet<int> accepted = ledger.accepted();
    QSet<QString> stored;
    for (const ChatMessage& message : co_await repository->loadMessages(args.roomId, kReadAll)) {
        stored.insert(message.text.value_or(QString()));
    }
    for (int number = 0; number < args.messages; ++number) {
        if (accepted.contains(number) || stored.contains(textOf(number))) {
            continue;
        }
        QList<PreparedAttachment> photos;
        if (args.photoEvery > 0 && number % args.photoEvery == 0) {
            photos << preparePhoto(outbox);
        }
        co_await repository->sendMessage(args.roomId, textOf(number), photos);
        if (!ledger.record(number)) {
            throw FileSystemError(QStringLiteral("ledger not written"));
        }
    }
    std::printf("stored all %d\n", args.messages);
    std::fflush(stdout);

    for (;;) {
        co_await timers->delay(kPollInterval);
        const QList<ChatMessage> messages = co_await repository->loadMessages(args.roomId, kReadAll);
        int confirmed = 0;
        for (const ChatMessage& message : messages) {
            if (message.status == MessageStatus::failed) {
                co_await repository->retryMessage(message.clientId);
            }
            confirmed += message.status == MessageStatus::sent ? 1 : 0;
        }
        // Every number is in the store or in the ledger by now: a number in neither would
        // be one the app accepted and lost, which the kill test counts on the server.
        if (confirmed == messages.size()) {
            break;
        }
    }
    std::printf("confirmed all\n");
    std::fflush(stdout);
    co_await repository->dispose().wait();
    co_return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList values = QCoreApplication::arguments();
    if (values.size() != 10) {
        std::fprintf(stderr, "chat_kill_client: 9 arguments needed\n");
        return 2;
    }
    Arguments args{QUrl(values[1]),          values[2], values[3], values[4].toLongLong(), values[5].toLongLong(),
                   values[6],                values[7].toInt(), values[8].toInt(),      values[9]};
    try {
        return runTask(run(std::move(args)), std::chrono::hours(1));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chat_kill_client: %s\n", error.what());
        return 1;
    }
}
