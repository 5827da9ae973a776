#include "chat/chat_rooms.h"
#include "core/async/run_task.h"
#include "features/chat/data/chat_store.h"
#include "features/chat/kill_client/kill_ledger.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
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

// Where the kills of one phase land: at random moments, or at a kill point of the app
// (src/core/util/kill_point.h) on a pass chosen at random up to mostPasses.
struct KillPhase {
    const char* name;
    const char* point;
    int mostPasses;
};

const KillPhase kPhases[] = {
    {"random moments", nullptr, 0},
    {"outbox insert transaction", "chat-pending-insert", 6},
    {"echo store transaction", "chat-incoming-store", 6},
    {"frame sent, not acknowledged", "chat-frame-sent", 6},
    {"upload between storage and completion", "media-upload-stored", 3},
};

// Every fourth message carries a photo.
constexpr int kPhotoEvery = 4;
// More messages for the next run when a run sent all before the kills were done.
constexpr int kMoreMessages = 40;
// The longest a client may live before a random kill; each run makes some progress.
constexpr int kLongestRunMs = 2500;
// The longest a client aimed at a kill point, or its last run, may take; only a hang takes
// this long.
constexpr std::chrono::seconds kLongestAimedRun{120};
// Runs in a row that a kill point may let end on their own before the point counts as
// never reached (a run that sent everything before its pass came ends so).
constexpr int kMostRunsMissingThePoint = 3;

// A client process of the kill test (see chat_kill_client_main.cpp) on the shared data folder.
class KillClient {
public:
    KillClient(testbackend::TestBackend& backend, const testbackend::SeededUser& me, qint64 roomId, const QString& data,
               int messages, const QString& ledger, const QString& killAt) {
        const testbackend::IssuedTokens tokens = backend.issueSession(me.id);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("RAVOLIN_KILL_AT"));
        if (!killAt.isEmpty()) {
            environment.insert(QStringLiteral("RAVOLIN_KILL_AT"), killAt);
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(RAVOLIN_CHAT_KILL_CLIENT),
                        {backend.baseUrl().toString(), tokens.accessToken, tokens.refreshToken, QString::number(me.id),
                         QString::number(roomId), data, QString::number(messages), QString::number(kPhotoEvery), ledger});
        EXPECT_TRUE(m_process.waitForStarted());
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    bool exitedWell() const { return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0; }
    // Whether SIGKILL ended it; a crash of any other kind is a failure of the run.
    bool wasKilled() const { return m_process.exitStatus() == QProcess::CrashExit && m_process.exitCode() == SIGKILL; }
    void kill() {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

struct PhaseFigures {
    int kills = 0;
    int messages = 0;
    int accepted = 0;
    int lost = 0;
    int duplicated = 0;
    int withPhotos = 0;
};

// One phase on a room, a data folder and a ledger of its own: kills clients until the
// phase's count is reached, lets the last run finish, then counts against the server.
class KillPhaseRun {
public:
    KillPhaseRun(testbackend::TestBackend& backend, const testbackend::SeededUser& me, const KillPhase& phase, int kills,
                 int messages, std::mt19937& random)
        : m_backend(backend), m_me(me), m_phase(phase), m_kills(kills), m_random(random) {
        m_figures.messages = messages;
        const auto peer = backend.addUser(testbackend::NewUser{
            QStringLiteral("peer-%1@example.test").arg(QString::fromUtf8(phase.point ? phase.point : "random")), {},
            QStringLiteral("Peer")});
        m_room = backend.chatRooms().directRoom(me.id, peer.id);
        m_ledger = QDir(m_ledgerFolder.path()).filePath(QStringLiteral("accepted"));
    }

    // Runs the clients; false (after a failure was reported) when a run went wrong.
    bool killAndFinish() {
        int missed = 0;
        while (m_figures.kills < m_kills) {
            const QString killAt =
                m_phase.point ? QStringLiteral("%1:%2").arg(QString::fromUtf8(m_phase.point)).arg(
                                    std::uniform_int_distribution<int>(1, m_phase.mostPasses)(m_random))
                              : QString();
            KillClient client(m_backend, m_me, m_room, m_data.path(), m_figures.messages, m_ledger, killAt);
            const auto lifetime = m_phase.point
                                      ? std::chrono::milliseconds(kLongestAimedRun)
                                      : std::chrono::milliseconds(std::uniform_int_distribution<int>(50, kLongestRunMs)(m_random));
            if (!waitUntil([&] { return !client.isRunning(); }, lifetime)) {
                client.kill();
                if (m_phase.point) {
                    ADD_FAILURE() << m_phase.name << ": a client aimed at " << killAt.toStdString() << " hung";
                    return false;
                }
                ++m_figures.kills;
            } else if (client.wasKilled()) {
                ++m_figures.kills;
                missed = 0;
            } else if (client.exitedWell()) {
                if (m_phase.point && ++missed > kMostRunsMissingThePoint) {
                    ADD_FAILURE() << m_phase.name << ": the kill point " << m_phase.point << " is never reached";
                    return false;
                }
                // It sent everything before its kill came: the next run has more to send.
                m_figures.messages += kMoreMessages;
            } else {
                ADD_FAILURE() << m_phase.name << ": a client run failed after " << m_figures.kills << " kills";
                return false;
            }
        }
        KillClient last(m_backend, m_me, m_room, m_data.path(), m_figures.messages, m_ledger, QString());
        if (!waitUntil([&] { return !last.isRunning(); }, kLongestAimedRun)) {
            last.kill();
            ADD_FAILURE() << m_phase.name << ": the last run did not end";
            return false;
        }
        if (!last.exitedWell()) {
            ADD_FAILURE() << m_phase.name << ": the last run failed";
            return false;
        }
        return true;
    }

    // Lost: a message whose send the app accepted and that the server lacks. Duplicated:
    // a client id the server holds more than once.
    const PhaseFigures& count() {
        QHash<QString, int> byText;
        QHash<QString, int> byClientId;
        for (const auto& message : m_backend.chatRooms().allMessages(m_room)) {
            ++byText[message.text.value_or(QString())];
            ++byClientId[message.clientId];
            m_figures.withPhotos += message.media.isEmpty() ? 0 : 1;
        }
        const QSet<int> accepted = KillLedger(m_ledger).accepted();
        m_figures.accepted = int(accepted.size());
        for (const int number : accepted) {
            m_figures.lost += byText.contains(textOf(number)) ? 0 : 1;
        }
        for (const int copies : byClientId) {
            m_figures.duplicated += std::max(copies - 1, 0);
        }
        // Every number went out once: accepted, or stored by a send a kill cut short.
        for (int number = 0; number < m_figures.messages; ++number) {
            EXPECT_EQ(byText.value(textOf(number)), 1) << m_phase.name << ": " << textOf(number).toStdString();
        }
        EXPECT_EQ(byText.size(), m_figures.messages) << m_phase.name << ": nothing else reached the room";
        return m_figures;
    }

    // The client's store holds the server's messages, all confirmed.
    void expectStoreAgrees() {
        const QString databases = QDir(m_data.path()).filePath(QStringLiteral("databases"));
        const auto store = runTask(ChatStore::open(
            ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), [databases]() -> QCoro::Task<QString> { co_return databases; }},
            m_me.id, QDir(m_data.path()).filePath(QStringLiteral("chat_outbox"))));
        QList<std::pair<qint64, QString>> local;
        for (const ChatMessage& message : runTask(store->loadMessages(m_room, 1'000'000))) {
            EXPECT_EQ(message.status, MessageStatus::sent) << m_phase.name;
            local << std::pair(message.seq.value_or(0), message.id.value_or(QString()));
        }
        QList<std::pair<qint64, QString>> server;
        for (const auto& message : m_backend.chatRooms().allMessages(m_room)) {
            server << std::pair(message.seq, message.id);
        }
        EXPECT_EQ(local, server) << m_phase.name;
        runTask(store->close());
    }

private:
    static QString textOf(int number) { return QStringLiteral("kill-%1").arg(number); }

    testbackend::TestBackend& m_backend;
    const testbackend::SeededUser& m_me;
    const KillPhase& m_phase;
    const int m_kills;
    std::mt19937& m_random;
    qint64 m_room = 0;
    QTemporaryDir m_data;
    // Outside the data folder: the app never sees it.
    QTemporaryDir m_ledgerFolder;
    QString m_ledger;
    PhaseFigures m_figures;
};

// A client process sends a burst of messages, some with photos, and is killed with
// SIGKILL, then started again; at the end the server holds every message the app
// accepted exactly once and the client's store agrees with it. The kills of each phase
// land at one kind of moment: random, or a kill point inside a store transaction, between
// a frame and its acknowledgement, or inside an upload. The short run is part of the
// suite; scripts/kill-test runs the long one (RAVOLIN_KILL_TEST_KILLS and
// RAVOLIN_KILL_TEST_MESSAGES, shared out among the phases).
TEST(ChatKillTest, EveryAcceptedMessageReachesTheServerOnceThroughKills) {
    const int phases = int(std::size(kPhases));
    const int kills = std::max(setting("RAVOLIN_KILL_TEST_KILLS", 12), phases);
    const int messages = std::max(setting("RAVOLIN_KILL_TEST_MESSAGES", 60) / phases, 1);
    const int seed = setting("RAVOLIN_KILL_TEST_SEED", int(std::random_device()() & 0x7fffffff));
    std::mt19937 random(seed);
    std::cout << "kill test: seed " << seed << std::endl;

    testbackend::TestBackend backend;
    backend.start();
    const auto me = backend.addUser(testbackend::NewUser{QStringLiteral("me@example.test"), {}, QStringLiteral("Me")});

    PhaseFigures total;
    for (int i = 0; i < phases; ++i) {
        const KillPhase& phase = kPhases[i];
        KillPhaseRun run(backend, me, phase, kills / phases + (i < kills % phases ? 1 : 0), messages, random);
        if (!run.killAndFinish()) {
            continue;
        }
        const PhaseFigures& figures = run.count();
        std::cout << "kill test: " << phase.name << ": kills " << figures.kills << ", messages " << figures.messages
                  << ", accepted " << figures.accepted << ", lost " << figures.lost << ", duplicated " << figures.duplicated
                  << ", with photos " << figures.withPhotos << std::endl;
        EXPECT_EQ(figures.lost, 0) << phase.name;
        EXPECT_EQ(figures.duplicated, 0) << phase.name;
        EXPECT_EQ(figures.withPhotos, (figures.messages + kPhotoEvery - 1) / kPhotoEvery) << phase.name;
        run.expectStoreAgrees();
        total.kills += figures.kills;
        total.lost += figures.lost;
        total.duplicated += figures.duplicated;
    }
    std::cout << "kill test: all phases: kills " << total.kills << ", lost " << total.lost << ", duplicated "
              << total.duplicated << std::endl;
}

} // namespace
} // namespace ravolin::test
