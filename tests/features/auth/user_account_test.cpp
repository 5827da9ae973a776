/*
 * Checks how a user account is read from JSON and how its cached copy survives a trip through a
 * key-value store. The parsing tests settle which absent or odd fields fall back to a default and
 * which are refused with a FormatError. The cache tests share a fixture that gives each test its
 * own temporary folder and preferences file, so no test sees what another has written.
 */
#include "core/async/run_task.h"
#include "core/settings/key_value_store.h"
#include "features/auth/data/cached_account_store.h"
#include "support/log_capture.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

// Text that isn't a JSON object, broken text included, comes out as an empty object, so a slip in
// a test's literal looks like a missing id.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(UserAccount, ReadsWithItsDefaults) {
    const UserAccount bare = UserAccount::fromJson(parse(R"({"id": 7})"));
    EXPECT_EQ(bare.id, 7);
    EXPECT_TRUE(bare.showPresence);
    EXPECT_FALSE(bare.stats);
    EXPECT_FALSE(bare.createdAt);
    EXPECT_FALSE(bare.email);
    EXPECT_TRUE(bare.needsProfileName());

    const UserAccount full = UserAccount::fromJson(parse(R"({"id": 9, "email": "a@b.c", "displayName": "Ann",
        "showPresence": false, "stats": {"friends": 3}, "createdAt": "2024-05-01T08:30:00.123Z",
        "avatar": {"id": "m1", "url": "https://cdn/x", "expiresAt": "2024-05-02T00:00:00Z"}})"));
    EXPECT_EQ(full.id, 9);
    EXPECT_FALSE(full.showPresence);
    // Only friends is given in the JSON, so the other two counters are filled in as zero.
    EXPECT_EQ(full.stats, (AccountStats{3, 0, 0}));
    EXPECT_EQ(full.createdAt, Timestamp::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 123), Qt::UTC)));
    EXPECT_EQ(full.avatar->id, "m1");
    EXPECT_FALSE(full.needsProfileName());

    // An id with a fraction is no id: refused, not cut off.
    EXPECT_THROW(UserAccount::fromJson(parse(R"({"id": 9.8})")), FormatError);
    // A null counts as absent and takes the default. A createdAt string that can't be read as a
    // time leaves the field empty, whereas a number in its place is refused, as the next test
    // shows.
    EXPECT_TRUE(UserAccount::fromJson(parse(R"({"id": 1, "showPresence": null})")).showPresence);
    EXPECT_FALSE(UserAccount::fromJson(parse(R"({"id": 1, "createdAt": "yesterday"})")).createdAt);
    EXPECT_TRUE(UserAccount::fromJson(parse(R"({"id": 1, "displayName": "   "})")).needsProfileName());
}

TEST(UserAccount, RefusesMistypedFields) {
    // Besides wrong types the list has two cases of missing parts: the first object has no id, and
    // the last has an avatar without url and expiresAt.
    for (const char* json : {R"({})", R"({"id": "7"})", R"({"id": 1, "email": 5})", R"({"id": 1, "showPresence": "no"})",
                             R"({"id": 1, "stats": {"posts": "2"}})", R"({"id": 1, "stats": []})",
                             R"({"id": 1, "createdAt": 1714550000})", R"({"id": 1, "avatar": {"id": "m"}})"}) {
        EXPECT_THROW(UserAccount::fromJson(parse(json)), FormatError) << json;
    }
}

struct CacheFixture : ::testing::Test {
    // Members are built from top to bottom, so this order matters: the folder must exist before
    // the store takes a path in it, and the cache wraps the store.
    QTemporaryDir dir;
    std::shared_ptr<KeyValueStore> store = std::make_shared<KeyValueStore>(dir.filePath(QStringLiteral("prefs.json")));
    KeyValueCachedAccountStore cache{store};
};

TEST_F(CacheFixture, AWrittenAccountReadsBackTheSame) {
    // createdAt has six fractional digits and an offset, so whatever the parser keeps of them must
    // survive the write for the accounts to compare equal.
    UserAccount account = UserAccount::fromJson(parse(R"({"id": 4, "email": "a@b.c", "contactPhone": "+976", "displayName": "Ann",
        "bio": "hi", "showPresence": false, "stats": {"friends": 1, "posts": 2, "saved": 3},
        "createdAt": "2024-05-01T08:30:00.123456+02:00",
        "avatar": {"id": "m1", "url": "https://cdn/x", "expiresAt": "2024-05-02T00:00:00Z"}})"));
    EXPECT_EQ(runTask(cache.read()), std::nullopt);
    runTask(cache.write(account));
    // Stored in the key order of the record, not Qt's sorted order.
    EXPECT_TRUE(store->getString(QStringLiteral("auth.me"))->startsWith(QStringLiteral(R"({"id":4,"email":"a@b.c","contactPhone")")));
    // A second store object on the same path does the reading, so the match doesn't rest on what
    // the first one holds in memory.
    EXPECT_EQ(runTask(KeyValueCachedAccountStore(std::make_shared<KeyValueStore>(store->path())).read()), account);
    runTask(cache.remove());
    EXPECT_FALSE(store->contains(QStringLiteral("auth.me")));
}

TEST_F(CacheFixture, AnUnreadableCopyIsLoggedAndCountsAsNone) {
    test::LogCapture log;
    // Broken JSON, an array, an object without an id and a number instead of text all read as no
    // account. The four log lines are alike and name the error type, not the stored content.
    for (const QJsonValue stored : {QJsonValue("{not json"), QJsonValue("[1]"), QJsonValue(R"({"email": "a@b.c"})"), QJsonValue(12)}) {
        runTask(store->setValue(QStringLiteral("auth.me"), stored));
        EXPECT_EQ(runTask(cache.read()), std::nullopt);
    }
    EXPECT_EQ(log.lines(), QStringList(4, QStringLiteral("cached user unreadable (FormatError)")));
}

} // namespace
} // namespace ravolin
