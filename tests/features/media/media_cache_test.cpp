#include "app/provider_overrides.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_error.h"
#include "core/state/provider_container.h"
#include "core/ui/image_source.h"
#include "core/util/standard_folders.h"
#include "features/media/media_cache_manager.h"
#include "platform/plugin_registry.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace std::chrono_literals;
using testbackend::Fault;
using testbackend::TestBackend;

namespace {

constexpr std::chrono::hours kDay{24};

// A cache in a temporary folder over a real backend, both on fake time.
class MediaCacheTest : public ::testing::Test {
protected:
    MediaCacheTest() { backend->start(); }
    // A cache let go closes its index on the index's worker afterwards: emptying a cache
    // of the folder waits for that, so that the folder goes whole with the test. A test
    // may have made the folder unusable on purpose.
    ~MediaCacheTest() override {
        try {
            runTask((cache ? cache : makeCache())->emptyCache());
        } catch (...) {
        }
    }

    std::shared_ptr<MediaCacheManager> makeCache(MediaCacheLimits limits = {}) const {
        return std::make_shared<MediaCacheManager>(folder(), time, time, limits);
    }
    QString folder() const { return dir.filePath(QStringLiteral("ravolinMedia")); }

    // The address of a stored object with a signature, as the server hands them out.
    QUrl signedUrl(const QString& name, const QString& signature = QStringLiteral("s1")) const {
        QUrl url = backend->mediaUrl(name);
        url.setQuery(QStringLiteral("sig=") + signature);
        return url;
    }
    QByteArray put(const QString& name) {
        QByteArray bytes = QByteArrayLiteral("\x89PNG\r\n\x1a\n") + name.toUtf8().repeated(100);
        backend->putMedia(name, bytes);
        return bytes;
    }
    QByteArray fetch(const QString& name) { return runTask(cache->fetch(signedUrl(name), mediaCacheKey(name))); }
    int downloads(const QString& name) const {
        return static_cast<int>(backend->received(QStringLiteral("/storage/") + name).size());
    }
    // The image files in the folder: named by 64 hex digits, beside the index's files.
    QStringList imageFiles() const {
        static const QRegularExpression kImageName(QStringLiteral("^[0-9a-f]{64}$"));
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden).filter(kImageName);
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    std::unique_ptr<TestBackend> backend = std::make_unique<TestBackend>(TestBackend::Options{{}, time, time, {}});
    std::shared_ptr<MediaCacheManager> cache = makeCache();
};

} // namespace

TEST_F(MediaCacheTest, KeepsAnImageUnderItsMediaIdWhateverSignedAddressItCameFrom) {
    const QByteArray bytes = put(QStringLiteral("a"));
    EXPECT_EQ(fetch(QStringLiteral("a")), bytes);
    EXPECT_EQ(runTask(cache->fetch(signedUrl(QStringLiteral("a"), QStringLiteral("renewed")), mediaCacheKey(QStringLiteral("a")))),
              bytes);
    EXPECT_EQ(downloads(QStringLiteral("a")), 1);
    EXPECT_EQ(imageFiles().size(), 1);

    // A restart finds it on disk.
    cache = makeCache();
    EXPECT_EQ(fetch(QStringLiteral("a")), bytes);
    EXPECT_EQ(downloads(QStringLiteral("a")), 1);
}

TEST_F(MediaCacheTest, FileNamesNeverComeFromTheKeyOrTheAddress) {
    const QString keys[] = {
        QStringLiteral("media:../../escaped"),
        QStringLiteral("media:/tmp/absolute"),
        QStringLiteral("media:..\\..\\back"),
        QStringLiteral("media:") + QString(400, QLatin1Char('x')),
        QStringLiteral("media:\u0000nul"),
        QStringLiteral("media:index.db"),
    };
    const QByteArray bytes = put(QStringLiteral("a"));
    QUrl hostile = backend->mediaUrl(QStringLiteral("a"));
    hostile.setQuery(QStringLiteral("name=../../escaped&path=/tmp/absolute"));
    for (const QString& key : keys) {
        EXPECT_EQ(runTask(cache->fetch(hostile, key)), bytes);
    }
    EXPECT_EQ(imageFiles().size(), static_cast<qsizetype>(std::size(keys)));
    // Nothing but the cache folder was made beside it, and nothing inside it but files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("ravolinMedia")});
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // Each key still answers its own entry.
    EXPECT_EQ(runTask(cache->fetch(hostile, keys[0])), bytes);
    EXPECT_EQ(downloads(QStringLiteral("a")), static_cast<int>(std::size(keys)));
}

TEST_F(MediaCacheTest, ConcurrentFetchesOfOneKeyShareOneDownload) {
    const QByteArray a = put(QStringLiteral("a"));
    const QByteArray b = put(QStringLiteral("b"));
    backend->failNext(Fault::delayed(QStringLiteral("/storage/a"), 1s));
    auto first = share(cache->fetch(signedUrl(QStringLiteral("a"), QStringLiteral("one")), mediaCacheKey(QStringLiteral("a"))));
    ASSERT_TRUE(waitUntil([&] { return backend->heldAnswers() == 1; }));
    auto second = share(cache->fetch(signedUrl(QStringLiteral("a"), QStringLiteral("two")), mediaCacheKey(QStringLiteral("a"))));
    auto other = share(cache->fetch(signedUrl(QStringLiteral("b")), mediaCacheKey(QStringLiteral("b"))));
    // Another key does not wait for the held one.
    ASSERT_TRUE(waitUntil([&] { return other.isCompleted(); }));
    EXPECT_EQ(other.result(), b);
    EXPECT_FALSE(first.isCompleted());

    time->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return first.isCompleted() && second.isCompleted(); }));
    EXPECT_EQ(first.result(), a);
    EXPECT_EQ(second.result(), a);
    EXPECT_EQ(downloads(QStringLiteral("a")), 1);
    // Once it has ended, the next fetch reads the disk.
    EXPECT_EQ(fetch(QStringLiteral("a")), a);
    EXPECT_EQ(downloads(QStringLiteral("a")), 1);
}

TEST_F(MediaCacheTest, AFailedDownloadFailsEveryWaiterAsAnApiErrorAndKeepsNothing) {
    backend->failNext(Fault::delayed(QStringLiteral("/storage/a"), 1s));
    auto first = share(cache->fetch(signedUrl(QStringLiteral("a")), mediaCacheKey(QStringLiteral("a"))));
    ASSERT_TRUE(waitUntil([&] { return backend->heldAnswers() == 1; }));
    auto second = share(cache->fetch(signedUrl(QStringLiteral("a")), mediaCacheKey(QStringLiteral("a"))));
    time->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return first.isCompleted() && second.isCompleted(); }));
    for (const auto& waiter : {first, second}) {
        try {
            waiter.result();
            ADD_FAILURE() << "a missing object was answered";
        } catch (const ApiError& error) {
            EXPECT_EQ(error.kind(), ApiErrorKind::http);
            EXPECT_EQ(error.status(), 404);
        }
    }
    EXPECT_TRUE(imageFiles().isEmpty());

    // The failure is not remembered: once the object is there, it loads.
    const QByteArray bytes = put(QStringLiteral("a"));
    EXPECT_EQ(fetch(QStringLiteral("a")), bytes);
    EXPECT_EQ(imageFiles().size(), 1);
}

TEST_F(MediaCacheTest, EvictsTheLeastRecentlyUsedBeyondTheLimit) {
    cache = makeCache(MediaCacheLimits{3, 30 * kDay});
    for (const char* name : {"a", "b", "c", "d"}) {
        put(QString::fromLatin1(name));
    }
    fetch(QStringLiteral("a"));
    fetch(QStringLiteral("b"));
    fetch(QStringLiteral("c"));
    // Using a again makes b the least recently used, although a was stored first.
    fetch(QStringLiteral("a"));
    fetch(QStringLiteral("d"));
    EXPECT_EQ(imageFiles().size(), 3);
    for (const char* name : {"a", "c", "d"}) {
        fetch(QString::fromLatin1(name));
        EXPECT_EQ(downloads(QString::fromLatin1(name)), 1) << name;
    }
    fetch(QStringLiteral("b"));
    EXPECT_EQ(downloads(QStringLiteral("b")), 2);
    EXPECT_EQ(imageFiles().size(), 3);
}

TEST_F(MediaCacheTest, TheLimitCountsAnImageStoredAgainOnceAndHoldsAfterARestart) {
    const MediaCacheLimits limits{3, 30 * kDay};
    cache = makeCache(limits);
    put(QStringLiteral("a"));
    fetch(QStringLiteral("a"));
    const QString fileOfA = imageFiles().value(0);
    for (const char* name : {"b", "c"}) {
        put(QString::fromLatin1(name));
        fetch(QString::fromLatin1(name));
    }

    // a's file goes behind the index's back: fetched again, it is stored over its own
    // entry, and three images stay three (b, the least recently used, is kept).
    ASSERT_TRUE(QFile::remove(QDir(folder()).filePath(fileOfA)));
    fetch(QStringLiteral("a"));
    EXPECT_EQ(downloads(QStringLiteral("a")), 2);
    fetch(QStringLiteral("b"));
    EXPECT_EQ(downloads(QStringLiteral("b")), 1);
    EXPECT_EQ(imageFiles().size(), 3);

    // A cache made again over the folder counts what its index holds: one more image
    // evicts exactly one, the least recently used (c).
    cache = makeCache(limits);
    put(QStringLiteral("d"));
    fetch(QStringLiteral("d"));
    EXPECT_EQ(imageFiles().size(), 3);
    for (const char* name : {"a", "b", "d"}) {
        fetch(QString::fromLatin1(name));
    }
    EXPECT_EQ(downloads(QStringLiteral("a")), 2);
    EXPECT_EQ(downloads(QStringLiteral("b")), 1);
    EXPECT_EQ(downloads(QStringLiteral("d")), 1);
    fetch(QStringLiteral("c"));
    EXPECT_EQ(downloads(QStringLiteral("c")), 2);
}

TEST_F(MediaCacheTest, KeepsAnImageFor30DaysAfterItsLastUse) {
    put(QStringLiteral("a"));
    put(QStringLiteral("b"));
    fetch(QStringLiteral("a"));
    fetch(QStringLiteral("b"));

    // Each use starts its 30 days again.
    time->advance(29 * kDay);
    fetch(QStringLiteral("a"));
    time->advance(29 * kDay);
    fetch(QStringLiteral("a"));
    EXPECT_EQ(downloads(QStringLiteral("a")), 1);

    // b was last used 58 days ago: fetched again, and its old file was evicted when a
    // newer image was kept.
    EXPECT_EQ(imageFiles().size(), 2);
    fetch(QStringLiteral("b"));
    EXPECT_EQ(downloads(QStringLiteral("b")), 2);
    time->advance(30 * kDay + 1ms);
    put(QStringLiteral("c"));
    fetch(QStringLiteral("c"));
    EXPECT_EQ(imageFiles().size(), 1);
}

TEST_F(MediaCacheTest, EmptyingDeletesEveryFileAndEntryAndAFetchRunningMeanwhileKeepsNothing) {
    put(QStringLiteral("a"));
    const QByteArray b = put(QStringLiteral("b"));
    fetch(QStringLiteral("a"));
    backend->failNext(Fault::delayed(QStringLiteral("/storage/b"), 1s));
    auto running = share(cache->fetch(signedUrl(QStringLiteral("b")), mediaCacheKey(QStringLiteral("b"))));
    ASSERT_TRUE(waitUntil([&] { return backend->heldAnswers() == 1; }));

    runTask(cache->emptyCache());
    EXPECT_TRUE(QDir(folder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    time->advance(1s);
    ASSERT_TRUE(waitUntil([&] { return running.isCompleted(); }));
    EXPECT_EQ(running.result(), b);
    EXPECT_TRUE(imageFiles().isEmpty());

    // The index forgot everything, also across a restart.
    cache = makeCache();
    fetch(QStringLiteral("a"));
    fetch(QStringLiteral("b"));
    EXPECT_EQ(downloads(QStringLiteral("a")), 2);
    EXPECT_EQ(downloads(QStringLiteral("b")), 2);
}

TEST_F(MediaCacheTest, EmptyingFinishesWhenItsCallerLetsGoOfTheCache) {
    put(QStringLiteral("a"));
    fetch(QStringLiteral("a"));
    const std::weak_ptr<MediaCacheManager> weak = cache;
    QCoro::Task<> emptying = cache->emptyCache();
    // The cache goes at once; the index's step it started ends on its own.
    cache.reset();
    EXPECT_TRUE(weak.expired());

    runTask(std::move(emptying));
    EXPECT_TRUE(QDir(folder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST_F(MediaCacheTest, AFetchOfACacheThatGoesEndsQuietlyAndKeepsNothing) {
    put(QStringLiteral("a"));
    backend->failNext(Fault::delayed(QStringLiteral("/storage/a"), 1s));
    auto fetching = share(cache->fetch(signedUrl(QStringLiteral("a")), mediaCacheKey(QStringLiteral("a"))));
    ASSERT_TRUE(waitUntil([&] { return downloads(QStringLiteral("a")) == 1; }));
    cache.reset();
    EXPECT_THROW(runTask(fetching.wait()), LifetimeEnded);
    time->advance(1s);
    EXPECT_TRUE(imageFiles().isEmpty());
}

TEST_F(MediaCacheTest, OpensItsIndexOnceForEveryLaterStep) {
    put(QStringLiteral("a"));
    fetch(QStringLiteral("a"));
    // An index opened anew would be a fresh, empty one in the old index's place; the one
    // held open still knows the image.
    const QDir cacheDir(folder());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("moved"))));
    for (const QString& name : cacheDir.entryList({QStringLiteral("index.db*")}, QDir::Files | QDir::Hidden)) {
        ASSERT_TRUE(QFile::rename(cacheDir.filePath(name), dir.filePath(QStringLiteral("moved/")) + name));
    }

    fetch(QStringLiteral("a"));
    EXPECT_EQ(downloads(QStringLiteral("a")), 1);
}

TEST_F(MediaCacheTest, AnUnusableFolderCostsOnlyTheCacheAndEmptyingItFailsToTheCaller) {
    // The index's place is taken by a folder that holds a file: the index can be neither
    // opened nor deleted.
    ASSERT_TRUE(QDir().mkpath(QDir(folder()).filePath(QStringLiteral("index.db"))));
    QFile blocker(QDir(folder()).filePath(QStringLiteral("index.db/blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QByteArray bytes = put(QStringLiteral("a"));
    LogCapture log;
    EXPECT_EQ(fetch(QStringLiteral("a")), bytes);
    EXPECT_TRUE(log.contains(QStringLiteral("media cache: lookup failed (DatabaseError)"))) << log.joined().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("media cache: image not kept (DatabaseError)"))) << log.joined().toStdString();

    EXPECT_THROW(runTask(cache->emptyCache()), DatabaseError);
}

TEST(MediaCacheProvider, TheDesktopKeepsItsFilesInTheApplicationCacheFolder) {
    QStandardPaths::setTestModeEnabled(true);
    const QString expected = QDir(cacheFolder()).filePath(QStringLiteral("ravolinMedia"));
    QDir(expected).removeRecursively();

    TestBackend backend;
    backend.start();
    backend.putMedia(QStringLiteral("a"), QByteArrayLiteral("picture"));
    ProviderContainer container(desktopOverrides(PluginRegistry{}));
    const auto cache = container.read(mediaCacheManagerProvider);
    EXPECT_EQ(cache, container.read(mediaCacheManagerProvider));
    EXPECT_EQ(cache->folder(), expected);
    EXPECT_EQ(runTask(cache->fetch(backend.mediaUrl(QStringLiteral("a")), mediaCacheKey(QStringLiteral("a")))),
              QByteArrayLiteral("picture"));
    EXPECT_TRUE(QDir(expected).exists());
    runTask(cache->emptyCache());
}

TEST_F(MediaCacheTest, AnImageLargerThanAnyJsonAnswerStillComesIn) {
    // Over the cap of JSON answers, under that of attachments.
    const QByteArray large = QByteArrayLiteral("\x89PNG\r\n\x1a\n") + QByteArray(12 * 1024 * 1024, 'p');
    backend->putMedia(QStringLiteral("large"), large);
    EXPECT_EQ(runTask(cache->fetch(signedUrl(QStringLiteral("large")), mediaCacheKey(QStringLiteral("large"))), std::chrono::seconds(30)),
              large);
}
