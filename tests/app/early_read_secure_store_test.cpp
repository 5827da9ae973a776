/*
 * Checks the store that asks the keychain for one key as soon as it is built and hands that answer
 * to the key's first reader. The tests change the memory keychain between building the store and
 * reading from it, so the value returned shows when it was fetched. The last test counts the reads
 * over a whole desktop start.
 */
#include "app/early_read_secure_store.h"
#include "app/start_up.h"
#include "core/async/run_task.h"
#include "features/auth/data/token_store.h"
#include "support/app_host_double.h"
#include "support/memory_secure_store.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

const QString kKey = QStringLiteral("refresh_token");

// The memory keychain, counting the reads of each key it is asked for.
class CountingSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Counted before the key is moved on to the keychain: a moved-from key could no longer be
        // relied on as the map's index.
        ++reads[key];
        return keychain.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override { return keychain.write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(QString key) override { return keychain.remove(std::move(key)); }

    test::MemorySecureStore keychain;
    QMap<QString, int> reads;
};

} // namespace

TEST(EarlyReadSecureStore, TheKeysFirstReaderTakesTheAnswerAskedForAtTheStartAndLaterReadersAskAgain) {
    auto keychain = std::make_shared<test::MemorySecureStore>();
    keychain->values.insert(kKey, QStringLiteral("at the start"));
    EarlyReadSecureStore store(keychain, kKey);
    // Changed behind the store's back: only a read asked for now would see it.
    keychain->values.insert(kKey, QStringLiteral("later"));

    EXPECT_EQ(runTask(store.read(kKey)), QStringLiteral("at the start"));
    EXPECT_EQ(runTask(store.read(kKey)), QStringLiteral("later"));
}

TEST(EarlyReadSecureStore, AChangeOfTheKeyBeforeItsFirstReadIsWhatThatReadSees) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(SecureStore&)> change;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"write", [](SecureStore& store) { return store.write(kKey, QStringLiteral("written")); }, QStringLiteral("written")},
        {"remove", [](SecureStore& store) { return store.remove(kKey); }, std::nullopt},
    };
    for (const Case& c : cases) {
        auto keychain = std::make_shared<test::MemorySecureStore>();
        keychain->values.insert(kKey, QStringLiteral("at the start"));
        EarlyReadSecureStore store(keychain, kKey);
        // The change goes through the store, not straight to the keychain, so the store can know
        // its early answer is out of date: the read that follows gives "written" or none, not "at
        // the start".
        runTask(c.change(store));
        EXPECT_EQ(runTask(store.read(kKey)), c.expected) << c.name;
    }
}

TEST(EarlyReadSecureStore, AnEarlyFailureReachesTheFirstReaderOnlyAndOtherKeysGoToTheStore) {
    auto keychain = std::make_shared<test::MemorySecureStore>();
    keychain->values.insert(kKey, QStringLiteral("token"));
    keychain->values.insert(QStringLiteral("other"), QStringLiteral("other value"));
    keychain->failReads = true;
    EarlyReadSecureStore store(keychain, kKey);
    // Reads fail only while the store is being built, so the exception expected below can only
    // come from the early read.
    keychain->failReads = false;

    // Reading another key first shows that it neither meets the early failure nor uses it up for
    // kKey.
    EXPECT_EQ(runTask(store.read(QStringLiteral("other"))), QStringLiteral("other value"));
    EXPECT_THROW(runTask(store.read(kKey)), SecureStoreError);
    EXPECT_EQ(runTask(store.read(kKey)), QStringLiteral("token"));
}

TEST(DesktopStart, TheRestoreTakesTheKeychainsAnswerAskedForAtTheStart) {
    QTemporaryDir home;
    test::ScopedEnvironment environment;
    environment.set("HOME", home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    test::RecordingHost host;
    auto keychain = std::make_shared<CountingSecureStore>();
    host.registry.add<SecureStore>(keychain);

    runTask(startDesktopApp(host));

    ASSERT_NE(host.root, nullptr);
    EXPECT_NE(host.root->findChild<QWidget*>(QStringLiteral("SignInScreen")), nullptr);
    // One read in all, the early one, whose answer the restore takes. A restore that asked again
    // would make this 2.
    EXPECT_EQ(keychain->reads.value(kRefreshTokenKey), 1);
}
