/*
 * Checks that paths leading out of the outbox folder have no effect, on reading or on deleting.
 * The first test rewrites a stored message's media as raw JSON and looks at the paths the store
 * hands back; the second gives deleteOutboxFiles a mixed list and looks at which files survive.
 */
#include "chat_store_fixture.h"

#include "features/chat/data/outbox_files.h"

#include <QFile>
#include <QFileInfo>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

class OutboxPaths : public ChatStoreFixture {
protected:
    // A file next to the outbox, which nothing of the outbox may touch.
    QString outsideFile() {
        const QString path = QDir(m_dir.path()).filePath(u"outside/precious.jpg"_s);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("keep");
        return path;
    }
    QString inOutbox(const QString& relative) {
        const QString path = QDir(outboxFolder()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        return path;
    }
};

} // namespace

TEST_F(OutboxPaths, AStoredPathThatClimbsOutOfTheOutboxNamesNoFile) {
    open();
    ChatMessage message = pendingMessage(5, u"c"_s, 1);
    message.outboxMedia = {outboxFile(u"a/b.jpg"_s)};
    run(store().insertPending(message));
    // What a damaged or planted file holds.
    run(store().database()->execute(
        uR"(UPDATE messages SET media = '[{"kind":"IMAGE","path":"../outside/precious.jpg","thumbPath":"a/../../outside/t.jpg","mime":"image/jpeg","size":4},{"kind":"IMAGE","path":"a/./b.jpg","mime":"image/jpeg","size":4}]')"_s));

    const std::optional<ChatMessage> read = run(store().unsentByClientId(u"c"_s));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->outboxMedia.size(), 2);
    EXPECT_EQ(read->outboxMedia[0].file.path, QString());
    // a/../../outside/t.jpg enters a, returns to the outbox and then climbs above it, so the start
    // inside does not count.
    EXPECT_EQ(read->outboxMedia[0].file.thumbPath, QString());
    // The single dot never leaves the folder, so a/./b.jpg is accepted and comes back as a/b.jpg.
    EXPECT_EQ(read->outboxMedia[1].file.path, outboxFolder() + u"/a/b.jpg"_s);
}

TEST_F(OutboxPaths, DeletingASentMessagesFilesNeverReachesOutsideTheOutbox) {
    const QString precious = outsideFile();
    const QString kept = inOutbox(u"other/keep.jpg"_s);
    const QString sent = inOutbox(u"a/b.jpg"_s);
    // A link inside the outbox to the folder beside it.
    QFile::link(QFileInfo(precious).path(), QDir(outboxFolder()).filePath(u"link"_s));

    const QString folder = outboxFolder();
    // The first three paths reach the outside file through the link, through .. and directly;
    // other is a folder with a file in it, and a/gone.jpg was never created. Of the files checked
    // below, only sent may go.
    runTask(deleteOutboxFiles([folder]() -> QCoro::Task<QString> { co_return folder; }, {u"link/precious.jpg"_s, u"../outside/precious.jpg"_s, precious, u"other"_s, sent,
                                               u"a/gone.jpg"_s}));
    EXPECT_TRUE(QFileInfo::exists(precious));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(sent));
}
