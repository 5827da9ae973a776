/*
 * Starts the desktop app against a test backend, with its addresses and home folder set through
 * the environment, then signs in and out. After each of the two steps openToOthers() walks the
 * data and cache folders and lists what is too open. The list is compared with an empty text, so a
 * failure prints the paths and their modes.
 */
#include "app/start_up.h"
#include "core/async/run_task.h"
#include "core/state/provider_scope.h"
#include "features/auth/data/pending_wipe.h"
#include "features/auth/data/session_controller.h"
#include "support/app_host_double.h"
#include "support/wait_until.h"
#include "test_backend.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ravolin {
namespace {

using namespace std::chrono_literals;

using test::RecordingHost;
using test::ScopedEnvironment;

// Every entry below the app's folders that others could read, enter or change.
QStringList openToOthers() {
    QStringList open;
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::CacheLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        // Hidden and System bring in dot files and special files, which a default listing would
        // pass over.
        QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        // The iterator gives only what lies below the folder, so the folder itself is put in by
        // hand.
        QStringList paths{folder};
        while (entries.hasNext()) {
            paths << entries.next();
        }
        for (const QString& path : paths) {
            struct stat status {};
            // An entry can vanish between the listing and this call, as database journals do, and
            // is then skipped. Links are skipped because their own mode bits do not guard the
            // target.
            if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || S_ISLNK(status.st_mode)) {
                continue;
            }
            // A folder must be exactly 0700, so 0750 and 0500 are both listed. For anything else
            // only the bits of group and others count: 0600 and 0400 pass, 0640 is listed.
            const bool folderTooOpen = S_ISDIR(status.st_mode) && (status.st_mode & 0777) != 0700;
            if (folderTooOpen || (status.st_mode & 077) != 0) {
                // Printed in base 8, so a file with mode 0644 ends in "644".
                open << QStringLiteral("%1 %2").arg(path).arg(status.st_mode & 0777, 0, 8);
            }
        }
    }
    return open;
}

} // namespace

TEST(FileModes, TheAppsFoldersAndFilesAreItsUsersAloneAfterAStartASignInAndASignOut) {
    // A loose mask, so that strict modes can only come from the app.
    const mode_t savedMask = ::umask(022);
    QTemporaryDir home;
    testbackend::TestBackend backend;
    backend.start();
    const testbackend::SeededUser user = backend.addSignInUser({QStringLiteral("ann@example.test"), {}, QStringLiteral("Ann")});
    {
        ScopedEnvironment environment;
        // In test mode Qt derives the standard paths from the home folder, so this keeps the walk
        // to what this run creates. It has to be set before the app starts and asks for them.
        environment.set("HOME", home.path().toUtf8());
        environment.set("API_BASE_URL", backend.baseUrl().toEncoded());
        environment.set("IDENTITY_ENDPOINT_BASE", backend.identityBaseUrl().toEncoded());
        environment.set("SECURE_TOKEN_ENDPOINT_BASE", backend.secureTokenBaseUrl().toEncoded());
        environment.set("IDENTITY_API_KEY", "test-identity-key-0123456789abcdefghijklm");
        QStandardPaths::setTestModeEnabled(true);

        RecordingHost host;
        runTask(startDesktopApp(host));
        ASSERT_NE(host.root, nullptr);
        ProviderContainer& container = ProviderScope::containerOf(host.root);
        SessionController& session = container.read(sessionControllerProvider.notifier());

        runTask(session.signInWithPassword(user.email, user.password), 30s);
        ASSERT_TRUE(std::holds_alternative<SignedIn>(container.read(sessionControllerProvider)));
        // The user's chat database and its journal are on disk now.
        const QString databases = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/databases");
        // The journal appears once the database is open and written to, which can be later than
        // the end of the sign-in. Checking the modes before that could miss both files.
        ASSERT_TRUE(test::waitUntil(
            [&] { return QFile::exists(databases + QStringLiteral("/chat_%1.db-wal").arg(user.id)); }, 20s));
        EXPECT_EQ(openToOthers().join(u'\n').toStdString(), "");

        runTask(session.signOut(), 30s);
        // The wipe can outlast signOut(), so its future is awaited before the folders are walked
        // again.
        runTask(container.read(pendingWipeProvider)->future().wait(), 30s);
        EXPECT_EQ(openToOthers().join(u'\n').toStdString(), "");
    }
    ::umask(savedMask);
}

} // namespace ravolin
