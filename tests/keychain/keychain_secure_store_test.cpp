/*
 * Checks the secure store against a real Secret Service, then the token store on top of it and its
 * registration as the SecureStore plugin. The fixture's tests run the store's coroutines one after
 * the other through runTask, and use further instances to prove that values live outside the
 * object. The last two tests work as a pair: KeychainPrompt starts this same binary on a fresh bus
 * with an environment variable set, and UnansweredKeychain does its work only in that child.
 */
#include "core/async/run_task.h"
#include "features/auth/data/token_store.h"
#include "platform/plugin_registry.h"
#include "plugins/keychain_secure_store.h"
#include "plugins/native_plugins.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

using namespace ravolin;

namespace {

// Runs against the real Secret Service of the session bus; scripts/test starts a private
// bus with an unlocked keyring for it. Every test files its entries under a service of
// its own and removes them again.
class KeychainSecureStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            GTEST_SKIP() << "needs a session bus with the Secret Service (scripts/test starts one)";
        }
    }
    void TearDown() override {
        // TearDown runs after a skip in SetUp too, and then there is no bus to remove anything
        // from.
        if (!IsSkipped()) {
            runTask(store->remove(kRefreshTokenKey));
            runTask(store->remove(QStringLiteral("other")));
        }
    }

    // Declared before store, whose initializer reads it. The random part keeps parallel runs and
    // the leftovers of a crashed one apart.
    const QString service = QStringLiteral("RavolinTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<KeychainSecureStore> store = std::make_shared<KeychainSecureStore>(service);
};

} // namespace

TEST_F(KeychainSecureStoreTest, KeepsAValueInTheKeychainUntilItIsRemoved) {
    EXPECT_EQ(runTask(store->read(kRefreshTokenKey)), std::nullopt);
    runTask(store->write(kRefreshTokenKey, QStringLiteral("rt-first")));
    // Another instance, as after a restart, finds it in the keychain.
    KeychainSecureStore reopened(service);
    EXPECT_EQ(runTask(reopened.read(kRefreshTokenKey)), QStringLiteral("rt-first"));

    runTask(store->write(kRefreshTokenKey, QStringLiteral("rt-second")));
    // This instance has already read rt-first, so a value cached at that first read would fail
    // here.
    EXPECT_EQ(runTask(reopened.read(kRefreshTokenKey)), QStringLiteral("rt-second"));

    runTask(store->remove(kRefreshTokenKey));
    EXPECT_EQ(runTask(reopened.read(kRefreshTokenKey)), std::nullopt);
    // Removing what is not there is no failure.
    runTask(store->remove(kRefreshTokenKey));
}

TEST_F(KeychainSecureStoreTest, KeysAndServicesDoNotSeeEachOther) {
    runTask(store->write(kRefreshTokenKey, QStringLiteral("rt-mine")));
    runTask(store->write(QStringLiteral("other"), QStringLiteral("something else")));
    EXPECT_EQ(runTask(store->read(kRefreshTokenKey)), QStringLiteral("rt-mine"));
    // The two service names differ only in the suffix, so the full name has to be compared to keep
    // them apart.
    KeychainSecureStore stranger(service + QStringLiteral("-stranger"));
    EXPECT_EQ(runTask(stranger.read(kRefreshTokenKey)), std::nullopt);
}

TEST_F(KeychainSecureStoreTest, TheTokenStoreOnTheKeychainTellsItsListeners) {
    TokenStore tokens(store);
    QList<std::optional<QString>> heard;
    const auto unlink = tokens.listen([&](const std::optional<QString>& token) { heard.append(token); });
    runTask(tokens.writeRefreshToken(QStringLiteral("rt-listened")));
    EXPECT_EQ(runTask(tokens.readStoredRefreshToken()), QStringLiteral("rt-listened"));
    runTask(tokens.deleteRefreshToken());
    EXPECT_EQ(runTask(tokens.readStoredRefreshToken()), std::nullopt);
    // One entry for each change, in order: the written token, then nullopt for the deletion. The
    // reads add none.
    EXPECT_EQ(heard, (QList<std::optional<QString>>{QStringLiteral("rt-listened"), std::nullopt}));
    unlink();
}

TEST(NativePlugins, TheHostRegistersTheKeychainAsTheSecureStore) {
    PluginRegistry registry;
    registerNativePlugins(registry);
    // The cast gives null for a store of another type, so it is not enough that some SecureStore
    // is registered.
    EXPECT_NE(std::dynamic_pointer_cast<KeychainSecureStore>(registry.find<SecureStore>()), nullptr);
}

// Set in the child process of the test below, which runs where the keychain never answers.
constexpr const char* kUnansweredKeychain = "RAVOLIN_TEST_UNANSWERED_KEYCHAIN";

TEST(UnansweredKeychain, AWriteFailsWithinSeconds) {
    // In an ordinary run the variable is unset and the test skips; the child started below gets
    // past this point.
    if (qEnvironmentVariableIsEmpty(kUnansweredKeychain)) {
        GTEST_SKIP() << "runs as the child of KeychainPrompt.NobodyAnswersItsPromptSoSignInEndsInSeconds";
    }
    KeychainSecureStore store(QStringLiteral("RavolinTest-unanswered"));
    QElapsedTimer elapsed;
    elapsed.start();
    // The three minutes given to runTask lie far above the 20 s bound below, so the failure has to
    // come from the store itself, as a SecureStoreError.
    EXPECT_THROW(runTask(store.write(kRefreshTokenKey, QStringLiteral("rt")), std::chrono::minutes(3)), SecureStoreError);
    EXPECT_LT(elapsed.elapsed(), 20'000);
}

TEST(KeychainPrompt, NobodyAnswersItsPromptSoSignInEndsInSeconds) {
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()) {
        GTEST_SKIP() << "needs xvfb-run and dbus-run-session";
    }
    // A desktop whose keyring has not been made yet: storing asks for a new password in a
    // prompt window nobody sees.
    QTemporaryDir data;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kUnansweredKeychain), QStringLiteral("1"));
    // Keyrings are kept below this folder, so a fresh one hides those of the user who runs the
    // tests.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    // xvfb-run gives the prompt a virtual display, with -a picking a free display number, and
    // dbus-run-session gives the child a bus of its own. The filter limits the binary to one test,
    // so the child does not start a child again.
    child.start(QStringLiteral("xvfb-run"), {QStringLiteral("-a"), QStringLiteral("dbus-run-session"), QStringLiteral("--"),
                                             QCoreApplication::applicationFilePath(),
                                             QStringLiteral("--gtest_filter=UnansweredKeychain.AWriteFailsWithinSeconds")});
    ASSERT_TRUE(child.waitForFinished(90'000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test or a filter that matches nothing also ends with exit code 0, so the output
    // must show that one test really passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
