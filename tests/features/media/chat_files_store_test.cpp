/*
 * Exercises downloading chat attachments to disk against a running test backend, with real files
 * below a temporary folder and a clock the tests move themselves. A test puts bytes into the
 * backend's storage, describes them with a ChatMedia, and calls fetch, which blocks until the
 * store's task ends and passes its exception on. What counts afterwards is the returned path, the
 * files left on disk and the number of requests the backend received. Together these show when a
 * stored file is reused, when a download is refused before any request, and that a failed one
 * leaves nothing behind.
 */
#include "core/async/run_task.h"
#include "core/net/api_error.h"
#include "features/media/chat_files_store.h"
#include "features/media/received_file_errors.h"
#include "media_fixtures.h"
#include "support/fake_time.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;
using testbackend::TestBackend;

namespace {

// A store over a real backend's media storage, with its received files in a temporary
// folder, on fake time.
class ChatFilesStoreTest : public ::testing::Test {
protected:
    // The backend is started before a test body runs, because media() asks it for the address that
    // goes into the links.
    ChatFilesStoreTest() { backend->start(); }

    QString root() const { return dir.filePath(u"cache/chat_files"_s); }
    // Stores the bytes and describes them with their true length, so a fetch of the result passes
    // the length check unless a test changes something.
    ChatMedia stored(const QString& object, const QByteArray& bytes, ChatMediaKind kind = ChatMediaKind::file,
                     std::optional<QString> name = u"notes.txt"_s) {
        backend->putMedia(object, bytes, "application/octet-stream");
        return media(object, kind, std::move(name), bytes.size());
    }
    // Describes a file without storing it. Tests use this directly to announce a wrong size or an
    // object the backend does not have.
    ChatMedia media(const QString& object, ChatMediaKind kind, std::optional<QString> name, qint64 size) const {
        ChatMedia m;
        m.id = object;
        m.kind = kind;
        m.name = std::move(name);
        m.size = size;
        // The link carries a query, while requests() counts by path alone.
        m.url = backend->mediaUrl(object).toString() + u"?sig=abc"_s;
        return m;
    }
    QString fetch(const ChatMedia& m, CancelToken token = CancelToken()) { return runTask(store.fetchAttachment(m, token)); }
    int requests(const QString& object) const { return int(backend->received(u"/storage/"_s + object).size()); }
    // Every file anywhere below the received-files folder, relative to it.
    QStringList filesOnDisk() const {
        QStringList files;
        // Hidden and system files are included so that a leftover partial download with a dot name
        // would show up as well. Without the root folder the iterator yields nothing and the list
        // is empty.
        QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QDir(root()).relativeFilePath(it.next());
        }
        // QDirIterator promises no order, so the list is sorted before tests compare it.
        files.sort();
        return files;
    }
    // Catches just the asked type and hands back a copy. An exception of another type passes
    // through and fails the test, and a run that does not throw gives an empty optional.
    template <typename Error>
    static std::optional<Error> failureOf(const std::function<void()>& run) {
        try {
            run();
        } catch (const Error& error) {
            return error;
        }
        return std::nullopt;
    }

    // The order of these members matters. The store's initializer uses root(), which needs dir,
    // and also the clock, so both must be declared before it. Destruction runs in reverse, so the
    // store goes first and the temporary folder last.
    QTemporaryDir dir;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::unique_ptr<TestBackend> backend = std::make_unique<TestBackend>(TestBackend::Options{{}, time, time, {}});
    ChatFilesStore store{std::make_shared<MediaHttpClient>(time, time), fixedFolderGetter(root()),
                         [](QString, QString) -> QCoro::Task<bool> { co_return true; }, time};
};

} // namespace

TEST_F(ChatFilesStoreTest, DownloadsIntoAPrivateFolderOfItsOwnUnderItsReceivedName) {
    const QByteArray bytes = QByteArray("%PDF ").repeated(2000);
    const QString path = fetch(stored(u"m1"_s, bytes, ChatMediaKind::file, u"Quarterly report.pdf"_s));

    // The folder is named after the media id and the file after the name it was sent with, so
    // equal names in two messages cannot collide.
    EXPECT_EQ(path, root() + u"/m1/Quarterly report.pdf"_s);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(unixMode(path), 0600);
    EXPECT_EQ(unixMode(root() + u"/m1"_s), 0700);
    EXPECT_EQ(unixMode(root()), 0700);
    // One file in total also means that no partial download stays beside the finished one.
    EXPECT_EQ(filesOnDisk(), QStringList{u"m1/Quarterly report.pdf"_s});
    EXPECT_EQ(requests(u"m1"_s), 1);

    // An image is stored under its id, whatever name it came with.
    EXPECT_EQ(fetch(stored(u"m2"_s, "jpeg bytes", ChatMediaKind::image, u"IMG.JPG"_s)), root() + u"/m2/m2.jpg"_s);
}

TEST_F(ChatFilesStoreTest, AFileOfExactlyTheRightLengthIsReusedAndMarkedAsUsed) {
    const ChatMedia m = stored(u"m1"_s, "0123456789");
    const QString path = fetch(m);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The modification time is moved 20 days back, so a refreshed time cannot be mistaken for
        // the one the download left. The inner block closes the file before the store touches it
        // again.
        ASSERT_TRUE(file.setFileTime(time->now().addDays(-20), QFileDevice::FileModificationTime));
    }
    time->advance(1h);

    EXPECT_EQ(fetch(m), path);
    EXPECT_EQ(requests(u"m1"_s), 1);
    // Reuse sets the modification time to the store's clock, which was just moved on by an hour.
    // The count above stays at 1 because no request was needed.
    EXPECT_EQ(QFileInfo(path).lastModified(), time->now());

    // One byte short (an interrupted copy): downloaded again over it.
    ASSERT_TRUE(writeFile(path, "012345678"));
    // The file now holds 9 bytes where 10 are announced, so it does not count as present. The path
    // stays the same and the request count rises to 2.
    EXPECT_EQ(fetch(m), path);
    EXPECT_EQ(readFile(path), "0123456789");
    EXPECT_EQ(requests(u"m1"_s), 2);
}

TEST_F(ChatFilesStoreTest, ADownloadOfAnotherLengthLeavesNothingBehind) {
    backend->putMedia(u"short"_s, "01234", "text/plain");
    backend->putMedia(u"long"_s, QByteArray(1 << 20, 'x'), "text/plain");
    // Both downloads announce 6 bytes. One delivers 5 and the other 1,048,576, so the check is
    // tried in both directions.
    EXPECT_TRUE(failureOf<DownloadSizeMismatch>([&] { fetch(media(u"short"_s, ChatMediaKind::file, u"a.txt"_s, 6)); }));
    EXPECT_TRUE(failureOf<DownloadSizeMismatch>([&] { fetch(media(u"long"_s, ChatMediaKind::file, u"b.txt"_s, 6)); }));
    EXPECT_EQ(filesOnDisk(), QStringList());

    // Broken off mid-answer: a transport failure, and nothing stored either.
    backend->putMedia(u"cut"_s, QByteArray(64, 'c'), "text/plain");
    backend->failNext(Fault::cuttingShort(u"/storage/cut"_s));
    // The announced 64 bytes are correct here, so the early end of the answer is the only cause.
    // It must surface as a network ApiError and not as a size mismatch.
    const std::optional<ApiError> cut = failureOf<ApiError>([&] { fetch(media(u"cut"_s, ChatMediaKind::file, u"c.txt"_s, 64)); });
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->kind(), ApiErrorKind::network);
    EXPECT_EQ(filesOnDisk(), QStringList());
}

TEST_F(ChatFilesStoreTest, RefusalsOfTheStorageArriveAsApiErrors) {
    const std::optional<ApiError> missing = failureOf<ApiError>([&] { fetch(media(u"nothing"_s, ChatMediaKind::file, u"a.txt"_s, 3)); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), ApiErrorKind::http);
    EXPECT_EQ(missing->status(), 404);
    EXPECT_EQ(missing->code(), u"NOT_FOUND"_s);

    // A redirect is a failure: nothing is fetched from where it points.
    backend->putMedia(u"target"_s, "abc", "text/plain");
    // The target exists with the announced 3 bytes, so following the redirect would succeed and be
    // noticed. The request count of 0 for it shows that the store stops at the 302.
    ChatMedia moved = media(u"target"_s, ChatMediaKind::file, u"a.txt"_s, 3);
    moved.url = backend->mediaUrl(u"moved/target"_s).toString();
    const std::optional<ApiError> redirected = failureOf<ApiError>([&] { fetch(moved); });
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->status(), 302);
    EXPECT_EQ(requests(u"target"_s), 0);

    // A link that is not to the network never reads a local file.
    const QString secret = dir.filePath(u"secret.txt"_s);
    // The local file has exactly the announced length of 3. Were it read, the length check would
    // not stop it and a copy would appear on disk.
    ASSERT_TRUE(writeFile(secret, "abc"));
    ChatMedia local = media(u"local"_s, ChatMediaKind::file, u"a.txt"_s, 3);
    local.url = QUrl::fromLocalFile(secret).toString();
    const std::optional<ApiError> refused = failureOf<ApiError>([&] { fetch(local); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), ApiErrorKind::unknown);
    EXPECT_EQ(filesOnDisk(), QStringList());
}

TEST_F(ChatFilesStoreTest, BlockedFilesAreNeverRequested) {
    const struct {
        const char* what;
        QString name;
    } blocked[] = {
        {"a program", u"setup.exe"_s},
        {"a page under a folder, a blank at the end", u"dir/page.HTML "_s},
        // Format characters the stored name keeps and a system drops when it opens the file.
        {"a script with a zero-width space at the end", u"script.js\u200B"_s},
        {"a program with a zero-width joiner in its extension", u"setup.e\u200Dxe"_s},
        {"a name of a dot, a word joiner and an extension", u".\u2060exe"_s},
        {"a page with a soft hyphen after its dot", u"page.\u00ADhtml"_s},
    };
    int index = 0;
    for (const auto& item : blocked) {
        SCOPED_TRACE(item.what);
        const QString object = u"b%1"_s.arg(++index);
        // The object is stored and its size is right, so the name is the only ground for refusal.
        // Ids run from b1 to b6, which keeps the request counts separate.
        EXPECT_TRUE(failureOf<BlockedFileError>([&] { fetch(stored(object, "MZ", ChatMediaKind::file, item.name)); }));
        EXPECT_EQ(requests(object), 0);
    }
    // Only a file's own name counts: an image is stored under its id.
    EXPECT_EQ(fetch(stored(u"m3"_s, "x", ChatMediaKind::image, u"photo.exe"_s)), root() + u"/m3/m3.jpg"_s);
}

TEST_F(ChatFilesStoreTest, NamesAndIdsFromThePeerNeverLeaveTheFolder) {
    const ChatMedia sneaky = stored(u"x"_s, "abc", ChatMediaKind::file, u"../../../escape.txt"_s);
    ChatMedia renamed = sneaky;
    // Only the id changes on the copy. Its link still leads to object x, so the download itself
    // succeeds and the test is about where the file lands.
    renamed.id = u"../../x"_s;
    const QString path = fetch(renamed);
    // Each of the six characters in ../../ becomes an underscore, which gives ______x. Of the sent
    // name only the last path part is kept.
    EXPECT_EQ(path, root() + u"/______x/escape.txt"_s);
    EXPECT_EQ(filesOnDisk(), QStringList{u"______x/escape.txt"_s});
    // Taken literally, ../../../escape.txt would climb from chat_files/<id> over chat_files and
    // cache to the temporary folder itself. The next check covers one level less.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"escape.txt"_s)));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"cache/escape.txt"_s)));
}

TEST_F(ChatFilesStoreTest, ACancelledDownloadFailsAsCancelledAndLeavesNothing) {
    backend->putMedia(u"slow"_s, "abc", "text/plain");
    backend->failNext(Fault::delayed(u"/storage/slow"_s, 5s));
    CancelToken screen;
    std::optional<ApiError> outcome;
    // The coroutine captures nothing. The media and the token are copied into its frame, whereas
    // the store and the outcome are references to objects that must live until it ends.
    auto run = [](ChatFilesStore& s, ChatMedia m, CancelToken token, std::optional<ApiError>& out) -> QCoro::Task<> {
        try {
            co_await s.fetchAttachment(m, token);
        } catch (const ApiError& error) {
            out = error;
        }
    };
    auto running = run(store, media(u"slow"_s, ChatMediaKind::file, u"a.txt"_s, 3), screen, outcome);
    // Cancelling waits until the backend holds the answer, so the request is really under way. The
    // fake clock is not advanced, so the five seconds do not run out by themselves.
    ASSERT_TRUE(waitUntil([&] { return backend->heldAnswers() == 1; }));
    screen.cancel(u"chat-1 closed"_s);
    // Runs the cancelled task to its end, which is when the outcome is written and any cleanup has
    // to be done.
    runTask(std::move(running));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind(), ApiErrorKind::cancelled);
    EXPECT_EQ(filesOnDisk(), QStringList());
}
