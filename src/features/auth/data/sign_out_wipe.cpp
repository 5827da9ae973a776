/*
 * Clears what the app keeps locally for a user once the session is signed out. The provider builds
 * one SignOutWipe and passes it each session change: a sign-in raises the cleanup flag, and a
 * sign-out, or a signed-out state with the flag still raised, launches run. That coroutine awaits
 * its steps one after another through guarded, which logs a failure and lets the next step start,
 * and finally lowers the flag. Disposal cuts m_lifetime; the resulting LifetimeEnded is rethrown
 * by both handlers and so ends the run.
 */
#include "features/auth/data/sign_out_wipe.h"

#include "core/async/detach.h"
#include "core/async/worker_pool.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider_container.h"
#include "core/util/log.h"
#include "features/auth/data/cleanup_pending_flag.h"
#include "features/auth/data/pending_wipe.h"
#include "features/auth/data/session_controller.h"

#include <QDir>
#include <QRegularExpression>

namespace ravolin {

namespace {

// A picker's temporary copy: its own prefix, a scaled copy, or a name that starts with a UUID.
bool isPickedFile(const QString& name) {
    // Anchored at the start only and case-sensitive: 0a1b2c3d-0000-4000-8000-0123456789ab.jpg
    // matches, the same name with capital hex digits does not.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
    return name.startsWith(SignOutWipe::kPickerTempPrefix) || name.startsWith(SignOutWipe::kScaledPrefix) ||
           uuid.match(name).hasMatch();
}

// Deletes an entry without following a link: a link goes, never what it points at.
bool deleteEntry(const QFileInfo& entry) {
    // QFileInfo::isDir follows links and is true for a link to a folder, so without the isSymLink
    // check removeRecursively would empty the folder behind the link.
    if (entry.isDir() && !entry.isSymLink()) {
        return QDir(entry.filePath()).removeRecursively();
    }
    return QFile::remove(entry.filePath());
}

// Deletes the pickers' copies lying in folders; answers how many could not be deleted.
int deletePickedFilesIn(const QStringList& folders) {
    int notDeleted = 0;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (!dir.exists()) {
            continue;
        }
        // Hidden and System add dot files and, on Unix, broken links to the listing;
        // NoDotAndDotDot keeps the folder itself and its parent out of it.
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (isPickedFile(entry.fileName()) && !deleteEntry(entry)) {
                ++notDeleted;
            }
        }
    }
    return notDeleted;
}

} // namespace

const Provider<std::shared_ptr<SignOutWipe>> signOutWipeProvider{
    [](Ref& ref) {
        auto wipe = std::make_shared<SignOutWipe>(ref.container(), ref.read(cleanupPendingFlagProvider), ref.read(pendingWipeProvider),
                                                  ref.read(signOutWipeStepsProvider), ref.read(pickedFileFoldersProvider));
        // The listener holds the wipe weakly, so the subscription alone does not keep it alive.
        ref.listen(sessionControllerProvider,
                   [weak = std::weak_ptr<SignOutWipe>(wipe)](const std::optional<SessionState>& previous, const SessionState& next) {
                       if (const auto alive = weak.lock()) {
                           alive->onSessionChange(previous, next);
                       }
                   });
        // This strong reference keeps the wipe alive until disposal, even if no reader holds on to
        // it.
        ref.onDispose([wipe] { wipe->dispose(); });
        return wipe;
    },
    "signOutWipeProvider"};

SignOutWipe::SignOutWipe(ProviderContainer& container, std::shared_ptr<CleanupPendingFlag> flag, std::shared_ptr<PendingWipe> pending,
                         SignOutWipeSteps steps, FolderListGetter pickedFileFolders)
    : m_container(&container),
      m_flag(std::move(flag)),
      m_pending(std::move(pending)),
      m_steps(std::move(steps)),
      m_pickedFileFolders(std::move(pickedFileFolders)) {}

void SignOutWipe::onSessionChange(const std::optional<SessionState>& previous, const SessionState& next) {
    if (std::holds_alternative<SignedIn>(next)) {
        if (!m_flag->get()) {
            // Raised at sign-in rather than at sign-out, so an app that stops before or during a
            // wipe still finds the flag at its next start.
            detach(m_flag->set(true), QStringLiteral("sign-out: cleanup flag not stored"));
        }
        return;
    }
    if (!std::holds_alternative<SignedOut>(next)) {
        return;
    }
    // Without a previous state only the flag decides: a first notification of SignedOut with the
    // flag raised starts a wipe, with it lowered nothing runs.
    const bool wasSignedIn = previous && std::holds_alternative<SignedIn>(*previous);
    if (wasSignedIn || m_flag->get()) {
        m_pending->add(share(run()));
    }
}

QCoro::Task<> SignOutWipe::run() {
    co_await guarded(QStringLiteral("media cache"), [this] { return m_steps.emptyMediaCache(container()); });
    co_await guarded(QStringLiteral("notifications"), [this] { return m_steps.clearNotifications(container()); });
    co_await guarded(QStringLiteral("badge"), [this] { return m_steps.clearBadge(container()); });
    co_await guarded(QStringLiteral("notification switches"), [this] { return resetNotificationSwitches(); });
    co_await guarded(QStringLiteral("post videos"), [this] { return deletePostVideos(); });
    co_await guarded(QStringLiteral("picked files"), [this] { return deletePickedFiles(); });
    co_await guarded(QStringLiteral("video tools cache"), [this] { return m_steps.clearVideoToolsCache(container()); });
    // A damaged settings file put aside may hold an earlier user's settings.
    co_await guarded(QStringLiteral("set-aside settings"),
                     [this] { return container().read(sharedPreferencesProvider)->deleteSetAsideFiles(); });

    // A user who signed in again meanwhile may have new data on disk: the flag stays.
    if (std::holds_alternative<SignedIn>(container().read(sessionControllerProvider))) {
        co_return;
    }
    // Reached even when steps failed, because guarded has already swallowed their errors; a failed
    // step alone does not keep the flag raised.
    try {
        co_await m_lifetime.guard(m_flag->set(false));
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        logFailure(QStringLiteral("sign-out: cleanup flag not cleared"), std::current_exception());
    }
}

// Name and step are taken by value so that they live in the coroutine's frame while it is
// suspended.
QCoro::Task<> SignOutWipe::guarded(QString name, std::function<QCoro::Task<>()> step) {
    try {
        // The step is called inside the try, so an exception thrown before it returns its task is
        // logged too.
        co_await m_lifetime.guard(step());
    } catch (const LifetimeEnded&) {
        // Caught ahead of the general handler, which would log the end of the lifetime as a failed
        // step and let run go on.
        throw;
    } catch (...) {
        logFailure(QStringLiteral("sign-out: ") + name + QStringLiteral(" not cleared"), std::current_exception());
    }
}

ProviderContainer& SignOutWipe::container() const {
    return *m_container;
}

QCoro::Task<> SignOutWipe::resetNotificationSwitches() {
    const std::shared_ptr<KeyValueStore> store = container().read(sharedPreferencesProvider);
    for (const QString& key : {settings_keys::kMessages, settings_keys::kFriendRequests, settings_keys::kMissedCalls}) {
        co_await m_lifetime.guard(store->remove(key));
    }
    // Reset only after the stored keys are gone. If a removal throws, this line and the read marks
    // are skipped, and guarded logs the whole step as failed.
    container().read(notificationSettingsProvider.notifier()).setState(NotificationSettings{});
    co_await m_steps.clearMissedCallReadMarks(container());
}

QCoro::Task<> SignOutWipe::deletePostVideos() {
    const QString folder = co_await m_steps.postVideosFolder();
    co_await runOnWorker([folder] {
        if (QDir(folder).exists() && !QDir(folder).removeRecursively()) {
            throw FileSystemError(QStringLiteral("the post videos folder could not be deleted"));
        }
    });
}

QCoro::Task<> SignOutWipe::deletePickedFiles() {
    // The folder list is fetched before the work is handed over, and the lambda captures only that
    // list, so the worker never touches this object.
    const int notDeleted = co_await runOnWorker([folders = m_pickedFileFolders()] { return deletePickedFilesIn(folders); });
    // Files left behind are logged one by one and not thrown: three undeletable files give three
    // entries, and the step still counts as done.
    for (int i = 0; i < notDeleted; ++i) {
        logFailure(QStringLiteral("sign-out: a picked file not deleted"),
                   std::make_exception_ptr(FileSystemError(QStringLiteral("a picked file could not be deleted"))));
    }
}

} // namespace ravolin
