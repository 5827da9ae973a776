#include "core/db/database_error.h"
#include "features/chat/chat_repository_fixture.h"
#include "support/log_capture.h"

#include <QFileInfo>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

// A chat database damaged past its first pages opens as if whole; the damage shows only
// when a statement reads a broken page.
class ChatStoreDamage : public ChatRepositoryFixture {
protected:
    static constexpr int kHistory = 3000;

    QString databasePath() const {
        return QDir(dir.filePath(QStringLiteral("databases"))).filePath(chatDatabaseFileName(me.id));
    }
    QString asidePath() const { return databasePath() + QStringLiteral(".damaged.aside"); }

    // The store's file after a sync, with kHistory more messages of the direct room, closed.
    void writeLongHistory() {
        connectAndSync();
        // The repository closes its store when it goes.
        runTask(repository->dispose().wait());
        repository.reset();
        store = runTask(ChatStore::open(holder, me.id, outbox()));
        QList<ChatMessage> history;
        for (int seq = 100; seq < 100 + kHistory; ++seq) {
            ChatMessage m;
            m.id = QStringLiteral("old-%1").arg(seq);
            m.roomId = directRoom;
            m.seq = seq;
            m.senderId = peer.id;
            m.clientId = QStringLiteral("old-client-%1").arg(seq);
            m.text = QStringLiteral("an older message of some length, number %1").arg(seq);
            m.createdAt = Timestamp::fromMicros(Timestamp::parse(u"2026-03-01T00:00:00Z")->micros() + qint64(seq) * 1'000'000);
            m.status = MessageStatus::sent;
            history << m;
        }
        runTask(store->storeServerMessages(directRoom, history));
        runTask(store->close());
    }

    // Overwrites the second half of the file; answers the damaged bytes.
    QByteArray damageSecondHalf() {
        QFile file(databasePath());
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        file.seek(size / 2);
        file.write(QByteArray(size - size / 2, '\xA5'));
        file.close();
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ChatStoreDamage, DamageMetAfterOpeningSetsTheFileAsideAsItIsAndAFreshStoreIsRefilled) {
    for (int i = 0; i < 3; ++i) {
        backend.chatSockets().postMessage(directRoom, peer.id, QStringLiteral("server %1").arg(i));
    }
    writeLongHistory();
    ASSERT_GT(QFileInfo(databasePath()).size(), 256 * 1024);
    const QByteArray damaged = damageSecondHalf();

    LogCapture log;
    store = runTask(ChatStore::open(holder, me.id, outbox()));
    EXPECT_FALSE(QFileInfo::exists(asidePath())) << "the damage does not show at open";
    connectAndSync();
    // A write that meets no broken page goes to the write-ahead log; setting the file aside
    // must not fold it into the damaged file.
    ASSERT_FALSE(QFileInfo::exists(asidePath()));
    EXPECT_EQ(runTask(store->setMutedUntil(directRoom, QStringLiteral("2030-01-01T00:00:00.000Z"))), 1);

    // Reading the history meets the broken pages.
    bool failed = false;
    try {
        runTask(repository->loadMessages(directRoom, kHistory));
    } catch (const DatabaseError&) {
        failed = true;
    }
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(asidePath()); }));
    EXPECT_TRUE(failed || log.contains(QStringLiteral("chat db damaged"))) << log.joined().toStdString();
    EXPECT_EQ(log.lines().filter(QStringLiteral("chat db damaged, set aside, a fresh one opened (DatabaseError)")).size(), 1)
        << log.joined().toStdString();
    EXPECT_EQ(bytesOf(asidePath()), damaged) << "the damaged file is kept byte for byte";
    EXPECT_TRUE(QFileInfo::exists(asidePath() + QStringLiteral("-wal"))) << "with the write-ahead log beside it";

    // The fresh store is filled again by a sync, and reads and sends work.
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom) == serverSeqs(directRoom); }));
    EXPECT_EQ(storedSeqs(directRoom), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(runTask(repository->loadMessages(directRoom, 50)).size(), 3);
    runTask(repository->sendMessage(directRoom, QStringLiteral("after the damage"), {}, std::nullopt, {}));
    ASSERT_TRUE(waitFor([&] { return storedSeqs(directRoom) == (QList<qint64>{1, 2, 3, 4}); }));
    EXPECT_EQ(serverSeqs(directRoom), (QList<qint64>{1, 2, 3, 4}));

    // The next start opens the fresh file without a word.
    LogCapture later;
    runTask(repository->dispose().wait());
    repository.reset();
    store = runTask(ChatStore::open(holder, me.id, outbox()));
    EXPECT_EQ(runTask(store->loadMessages(directRoom, 50)).size(), 4);
    EXPECT_FALSE(later.contains(QStringLiteral("damaged")));
}

} // namespace
} // namespace ravolin::test
