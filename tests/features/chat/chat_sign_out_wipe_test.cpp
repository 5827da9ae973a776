/*
 * Checks what happens to a user's chat data on disk when the session changes. A provider container
 * is wired to a scripted session, a fake clock, a test backend and real folders in a temporary
 * directory. Each test moves the session with setState, waits for the queued wipes and then looks
 * at the files. The folder callback of the database factory doubles as a probe: it notes how far
 * the old repository and the outbox have got whenever a store is opened or wiped, and the first
 * test compares that order.
 */
#include "core/async/time_providers.h"
#include "core/state/provider_container.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/chat_repository_provider.h"
#include "support/log_capture.h"

#include <QFile>

namespace ravolin::test {
namespace {

// A session controller whose state the test sets.
class ScriptedSession final : public SessionController {
public:
    // Starting in the loading state means that nothing is opened or wiped until a test sets a
    // state itself.
    SessionState build() override { return SessionLoading{}; }
};

SignedIn signedInAs(qint64 userId) {
    SignedIn state;
    state.account.id = userId;
    return state;
}

class ChatSignOutWipe : public ::testing::Test {
protected:
    ChatSignOutWipe() {
        backend.start();
        for (const char* name : {"databases", "chat_outbox", "chat_files"}) {
            QDir(dir.path()).mkpath(QString::fromLatin1(name));
        }
        const QString databases = dir.filePath(QStringLiteral("databases"));
        // The event is a snapshot taken at the moment the folder is asked for. isDisposed comes
        // first in the condition, so the probe does not start the disposal it is watching for.
        ChatDatabaseFactory factory{std::make_shared<DatabaseFactory>(), [this, databases]() -> QCoro::Task<QString> {
                                        // Each opening and each wipe asks for the folder first.
                                        const QString event = QStringLiteral("%1 store, outbox file %2")
                                                      .arg(oldRepository ? (oldRepository->isDisposed() && oldRepository->dispose().isCompleted()
                                                                                ? QStringLiteral("old closed")
                                                                                : QStringLiteral("old open"))
                                                                         : QStringLiteral("no old"))
                                                      .arg(QFile::exists(outboxFile()) ? QStringLiteral("kept") : QStringLiteral("gone"));
                                        // An opening asks twice in a row.
                                        if (events.isEmpty() || events.last() != event) {
                                            events << event;
                                        }
                                        co_return databases;
                                    }};
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sessionControllerProvider.overrideWith([] { return std::make_unique<ScriptedSession>(); }),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
            timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
            chatDatabaseFactoryProvider.overrideWithValue(factory),
            outboxDirectoryProvider.overrideWithValue(folder(QStringLiteral("chat_outbox"))),
            chatFilesDirectoryProvider.overrideWithValue(folder(QStringLiteral("chat_files"))),
            apiClientProvider.overrideWith([this](Ref&) {
                // Runs when the container builds the client, by which time the backend has been
                // started and has its base URL.
                return std::make_shared<ApiClient>(std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time),
                                                   std::make_shared<TokenStore>(std::make_shared<MemorySecureStore>()), time);
            }),
        });
        keep = container->listen(chatRepositoryProvider, [](const auto&, const auto&) {});
    }

    // The getter compares with failingFolder on each call, so a test can make a folder fail after
    // the container is built. As the lambda is a coroutine, the exception reaches whoever awaits
    // the task, not the caller that creates it.
    FolderGetter folder(const QString& name) {
        const QString path = dir.filePath(name);
        return [this, path]() -> QCoro::Task<QString> {
            if (failingFolder == path) {
                throw FileSystemError(QStringLiteral("no such folder"));
            }
            QDir().mkpath(path);
            co_return path;
        };
    }
    QString outboxFile() const { return dir.filePath(QStringLiteral("chat_outbox/photo.jpg")); }
    QString databaseFile(qint64 userId) const { return dir.filePath(QStringLiteral("databases/") + chatDatabaseFileName(userId)); }
    void setState(SessionState state) {
        container->read(sessionControllerProvider.notifier()).setState(std::move(state));
        time->settle();
    }
    std::shared_ptr<ChatRepository> current() { return container->read(chatRepositoryProvider); }
    // File checks must come after this, because setState does not wait for the deletions to end.
    void awaitWipes() { runTask(container->read(chatWipeQueueProvider)->tail().wait()); }
    // ASSERT_TRUE needs a function that returns void, and a failure here leaves only this helper,
    // not the calling test.
    static void writeFile(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // Declared first because the initializer of backend uses it.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    QTemporaryDir dir;
    QStringList events;
    QString failingFolder;
    // Keeps the first user's repository alive past sign-out so its disposal can be examined. While
    // it is null the probe reports "no old".
    std::shared_ptr<ChatRepository> oldRepository;
    // Declared after the members its overrides reach through this, so it is destroyed before them.
    std::unique_ptr<ProviderContainer> container;
    Subscription keep;
};

TEST_F(ChatSignOutWipe, SignOutDeletesEveryChatFileAfterTheOldStoreClosedAndTheNextUserOpensAfterThat) {
    setState(signedInAs(1));
    oldRepository = current();
    ASSERT_TRUE(oldRepository);
    runTask(oldRepository->refreshRooms());
    ASSERT_TRUE(QFile::exists(databaseFile(1)));
    // User 7 never signs in here; the file shows that the wipe takes the databases of other users
    // too.
    writeFile(databaseFile(7));
    writeFile(outboxFile());
    QDir(dir.filePath(QStringLiteral("chat_files"))).mkpath(QStringLiteral("media-1"));
    writeFile(dir.filePath(QStringLiteral("chat_files/media-1/a.bin")));

    setState(SignedOut{});
    EXPECT_FALSE(current());
    // The next user signs in before the wipe has ended.
    setState(signedInAs(2));
    const std::shared_ptr<ChatRepository> next = current();
    ASSERT_TRUE(next);
    // User 2 gets a repository at once, but its store may open only after the wipe queued by the
    // sign-out.
    runTask(next->refreshRooms());
    awaitWipes();

    EXPECT_TRUE(oldRepository->dispose().isCompleted());
    EXPECT_FALSE(QFile::exists(databaseFile(1)));
    EXPECT_FALSE(QFile::exists(databaseFile(7)));
    EXPECT_FALSE(QFile::exists(outboxFile()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chat_files/media-1"))));
    EXPECT_TRUE(QFile::exists(databaseFile(2)));
    // The first event says "no old" because the store was opened before oldRepository was
    // assigned. The second still sees the outbox file, so the database step comes before the
    // outbox step.
    EXPECT_EQ(events.join(u'|'), (QStringList{QStringLiteral("no old store, outbox file gone"),
                                   QStringLiteral("old closed store, outbox file kept"),
                                   QStringLiteral("old closed store, outbox file gone")}.join(u'|')))
        << "user 1 opens; the wipe runs once the old store is closed; user 2 opens after the whole wipe";
}

TEST_F(ChatSignOutWipe, AFailingStepIsLoggedAndTheLaterStepsStillRun) {
    LogCapture log;
    writeFile(databaseFile(3));
    writeFile(outboxFile());
    writeFile(dir.filePath(QStringLiteral("chat_files/b.bin")));
    // The outbox folder cannot be found.
    failingFolder = dir.filePath(QStringLiteral("chat_outbox"));
    // Nobody was signed in before; reaching the signed-out state is enough to start a wipe.
    setState(SignedOut{});
    awaitWipes();
    EXPECT_TRUE(log.contains(QStringLiteral("sign-out: chat outbox not deleted (FileSystemError)"))) << log.joined().toStdString();
    EXPECT_FALSE(QFile::exists(databaseFile(3)));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("chat_files/b.bin"))));
}

TEST_F(ChatSignOutWipe, StatesBetweenSignedInAndSignedOutMakeNoRepositoryAndWipeNothing) {
    writeFile(databaseFile(3));
    for (const SessionState& state : {SessionState(NeedsProfileName{}), SessionState(SessionLoading{})}) {
        setState(state);
        EXPECT_FALSE(current());
    }
    // Waiting first gives a wrongly queued wipe the time to delete the file, so the check below
    // means something.
    awaitWipes();
    EXPECT_TRUE(QFile::exists(databaseFile(3)));
}

} // namespace
} // namespace ravolin::test
