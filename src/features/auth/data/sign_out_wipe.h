#pragma once

#include "core/async/lifetime.h"
#include "core/settings/settings_providers.h"
#include "core/state/provider.h"
#include "features/auth/data/session_state.h"

#include <QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

class CleanupPendingFlag;
class PendingWipe;
class ProviderContainer;

// Answers the folders in which the pickers leave temporary copies.
using FolderListGetter = std::function<QStringList()>;

// None unless a platform's pickers need it: a desktop's temporary folder is shared with
// every other program, so it is never swept by file name.
inline const Provider<FolderListGetter> pickedFileFoldersProvider{[](Ref&) -> FolderListGetter { return [] { return QStringList(); }; },
                                                                   "pickedFileFoldersProvider"};

// The wipe's steps that clear what features standing above accounts keep. Each step
// reads what it clears from the container when it runs. The app fills them at start-up;
// the wipe cannot run without them.
struct SignOutWipeSteps {
    using Step = std::function<QCoro::Task<>(ProviderContainer&)>;
    Step emptyMediaCache;
    Step clearNotifications;
    Step clearBadge;
    Step clearMissedCallReadMarks;
    FolderGetter postVideosFolder;
    Step clearVideoToolsCache;
};

inline const Provider<SignOutWipeSteps> signOutWipeStepsProvider{
    [](Ref&) -> SignOutWipeSteps { throw StateError(QStringLiteral("signOutWipeStepsProvider must be overridden")); },
    "signOutWipeStepsProvider"};

// Deletes the signed-out user's local data in seven steps whenever the session becomes
// signed out after being signed in, or while the cleanup flag says an earlier wipe did
// not finish. Each step is guarded: a failure is logged and the next step runs. Its
// provider, which the app view keeps for the whole run, holds it until every wipe ends;
// a wipe whose provider is disposed (the app quits) stops after its running step and
// leaves the flag set, so that the next run wipes again.
class SignOutWipe {
public:
    // The beginning of the names of the pickers' own temporary and scaled copies.
    static inline const QString kPickerTempPrefix = QStringLiteral("ravolin_picked_");
    static inline const QString kScaledPrefix = QStringLiteral("scaled_");

    SignOutWipe(ProviderContainer& container, std::shared_ptr<CleanupPendingFlag> flag, std::shared_ptr<PendingWipe> pending,
                SignOutWipeSteps steps, FolderListGetter pickedFileFolders);

    void onSessionChange(const std::optional<SessionState>& previous, const SessionState& next);
    // From now on no step starts and no step reads the container; the flag is left as it is.
    void dispose() { m_lifetime.cut(); }

private:
    QCoro::Task<> run();
    QCoro::Task<> guarded(QString name, std::function<QCoro::Task<>()> step);
    QCoro::Task<> resetNotificationSwitches();
    QCoro::Task<> deletePostVideos();
    QCoro::Task<> deletePickedFiles();
    ProviderContainer& container() const;

    ProviderContainer* m_container;
    std::shared_ptr<CleanupPendingFlag> m_flag;
    std::shared_ptr<PendingWipe> m_pending;
    SignOutWipeSteps m_steps;
    FolderListGetter m_pickedFileFolders;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

// Kept alive by the app view from start-up, so that it sees every change of the session.
extern const Provider<std::shared_ptr<SignOutWipe>> signOutWipeProvider;

} // namespace ravolin
