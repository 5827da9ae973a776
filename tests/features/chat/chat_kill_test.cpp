#include "chat/chat_rooms.h"
#include "core/async/run_task.h"
#include "features/chat/data/chat_store.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

int setting(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// A client process of the kill test (see chat_kill_client_main.cpp) on the shared data folder.
class KillClient {
public:
    KillClient(testbackend::TestBackend& backend, const testbackend::SeededUser& me, qint64 roomId, const QString& data,
               int messages, int photoEvery) {
        const testbackend::IssuedTokens tokens = backend.issueSession(me.id);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(RAVOLIN_CHAT_KILL_CLIENT),
                        {backend.baseUrl().toString(), tokens.accessToken, tokens.refreshToken, QString::number(me.id),
                         QString::number(roomId), data, QString::number(messages), QString::number(photoEvery)});
        EXPECT_TRUE(m_process.waitForStarted());
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool exitedWell() const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0; }
    void kill() {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// A client process sends a burst of messages, some with photos, and is killed with
// SIGKILL at random moments, then started again; at the end the server holds every
// message exactly once and the client's store agrees with it. The short run is part of
// the suite; scripts/kill-test runs the long one (RAVOLIN_KILL_TEST_KILLS and
// RAVOLIN_KILL_TEST_MESSAGES).
TEST(ChatKillTest, EveryMessageReachesTheServerOnceThroughKills) {
    const int kills = setting("RAVOLIN_KILL_TEST_KILLS", 12);
    int messages = setting("RAVOLIN_KILL_TEST_MESSAGES", 60);
    // More messages for the next run when a run sent all before the kills were done.
    const int moreMessages = 40;
    const int photoEvery = 4;
    // The longest a client may live before it is killed; each run makes some progress.
    const int longestRunMs = 2500;
    std::mt19937 random(setting("RAVOLIN_KILL_TEST_SEED", int(std::random_device()())));

    testbackend::TestBackend backend;
    backend.start();
    const auto me = backend.addUser(testbackend::NewUser{QStringLiteral("me@example.test"), {}, QStringLiteral("Me")});
    const auto peer = backend.addUser(testbackend::NewUser{QStringLiteral("bo@example.test"), {}, QStringLiteral("Bo")});
    const qint64 room = backend.chatRooms().directRoom(me.id, peer.id);
    QTemporaryDir data;

    int killed = 0;
    bool finished = false;
    while (!finished) {
        KillClient client(backend, me, room, data.path(), messages, photoEvery);
        if (killed < kills) {
            const auto lifetime = std::chrono::milliseconds(std::uniform_int_distribution<int>(50, longestRunMs)(random));
            if (!waitUntil([&] { return !client.isRunning(); }, lifetime)) {
                client.kill();
                ++killed;
                continue;
            }
            ASSERT_TRUE(client.exitedWell()) << "a client run failed after " << killed << " kills";
            messages += moreMessages;
            continue;
        } else {
            ASSERT_TRUE(waitUntil([&] { return !client.isRunning(); }, 120s)) << "the last run did not end";
        }
        ASSERT_TRUE(client.exitedWell()) << "a client run failed after " << killed << " kills";
        finished = true;
    }

    QHash<QString, int> onServer;
    int withPhotos = 0;
    for (const auto& message : backend.chatRooms().allMessages(room)) {
        ++onServer[message.text.value_or(QString())];
        withPhotos += message.media.isEmpty() ? 0 : 1;
    }
    int lost = 0;
    int duplicated = 0;
    for (int number = 0; number < messages; ++number) {
        const int copies = onServer.value(QStringLiteral("kill-%1").arg(number));
        lost += copies == 0 ? 1 : 0;
        duplicated += std::max(copies - 1, 0);
    }
    std::cout << "kill test: kills " << killed << ", sent " << onServer.size() << ", lost " << lost << ", duplicated "
              << duplicated << ", with photos " << withPhotos << std::endl;
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(onServer.size(), messages) << "nothing else reached the room";
    EXPECT_EQ(withPhotos, (messages + photoEvery - 1) / photoEvery);

    // The client's store holds the server's messages, all confirmed.
    const QString databases = QDir(data.path()).filePath(QStringLiteral("databases"));
    const auto store = runTask(ChatStore::open(
        ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), [databases]() -> QCoro::Task<QString> { co_return databases; }}, me.id,
        QDir(data.path()).filePath(QStringLiteral("chat_outbox"))));
    QList<std::pair<qint64, QString>> local;
    for (const ChatMessage& message : runTask(store->loadMessages(room, 1'000'000))) {
        EXPECT_EQ(message.status, MessageStatus::sent);
        local << std::pair(message.seq.value_or(0), message.id.value_or(QString()));
    }
    QList<std::pair<qint64, QString>> server;
    for (const auto& message : backend.chatRooms().allMessages(room)) {
        server << std::pair(message.seq, message.id);
    }
    EXPECT_EQ(local, server);
    runTask(store->close());
}

} // namespace
} // namespace ravolin::test
