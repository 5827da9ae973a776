/*
 * Builds the surroundings of the auth tests: the app's auth and wipe code on a test backend, with
 * fakes that note sign-out steps in one shared list. The constructor starts the backend, opens the
 * preferences and calls restart(), which makes a container from overrides(). A container may leave
 * a wipe running when it goes, so restart() keeps that wipe's future and the destructor waits for
 * it. The fakes share ownership of the list, so a late wipe can still write to it.
 */
#include "auth_stack.h"

#include "app/sign_out_wipe_steps.h"
#include "core/async/run_task.h"
#include "core/async/time_providers.h"
#include "core/net/api_client.h"
#include "core/net/http_transport.h"
#include "core/settings/settings_providers.h"
#include "features/auth/data/cached_account_store.h"
#include "features/auth/data/cleanup_pending_flag.h"
#include "features/auth/data/identity_endpoints.h"
#include "features/auth/data/pending_wipe.h"
#include "features/auth/data/sign_out_wipe.h"
#include "features/auth/data/token_store.h"
#include "features/feed/post_videos_folder.h"
#include "features/media/media_cache_manager.h"
#include "features/media/video_compress_service.h"
#include "features/notifications/app_badge.h"
#include "features/notifications/missed_call_read_marks.h"
#include "features/notifications/push_service.h"
#include "platform/secure_store.h"
#include "support/wait_until.h"

#include <QDir>
#include <gtest/gtest.h>
#include <ostream>

namespace ravolin::test {

namespace {

using Steps = std::shared_ptr<QStringList>;

// Notes the step, then fails or empties the folder through the base class. The note comes before
// the failure, so a failed attempt is in the list too.
class RecordingMediaCache final : public MediaCacheManager {
public:
    RecordingMediaCache(QString folder, Steps steps, const bool& fails)
        : MediaCacheManager(std::move(folder)), m_steps(std::move(steps)), m_fails(fails) {}
    QCoro::Task<> emptyCache() override {
        m_steps->append(QStringLiteral("media cache"));
        if (m_fails) {
            throw MediaCacheError(QStringLiteral("the cache index is unreadable"));
        }
        co_await MediaCacheManager::emptyCache();
    }

private:
    Steps m_steps;
    // Refers to the stack's own flag, so a test can change it after the container is built. The
    // stack has to outlive this object.
    const bool& m_fails;
};

class RecordingPushService final : public DesktopPushService {
public:
    explicit RecordingPushService(Steps steps) : m_steps(std::move(steps)) {}
    QCoro::Task<> clearNotifications() override {
        // There is nothing to await; co_return alone makes this a coroutine.
        m_steps->append(QStringLiteral("notifications"));
        co_return;
    }

private:
    Steps m_steps;
};

class RecordingBadge final : public AppBadge {
public:
    explicit RecordingBadge(Steps steps) : m_steps(std::move(steps)) {}
    QCoro::Task<> clear() override {
        m_steps->append(QStringLiteral("badge"));
        co_return;
    }

private:
    Steps m_steps;
};

class RecordingReadMarks final : public MissedCallReadMarks {
public:
    explicit RecordingReadMarks(Steps steps) : m_steps(std::move(steps)) {}
    QCoro::Task<> clear() override {
        // The list is held in the coroutine, because this object may be gone when the base's
        // clear() resumes it. The step is noted afterwards, so its presence means that the
        // clearing has finished.
        const Steps steps = m_steps;
        co_await MissedCallReadMarks::clear();
        steps->append(QStringLiteral("notification switches"));
    }

private:
    Steps m_steps;
};

// The key-value flag, with each change written to the steps as "flag on" or "flag off".
class RecordingFlag final : public CleanupPendingFlag {
public:
    RecordingFlag(std::shared_ptr<KeyValueStore> store, Steps steps) : m_flag(std::move(store)), m_steps(std::move(steps)) {}
    bool get() const override { return m_flag.get(); }
    QCoro::Task<> set(bool value) override {
        // Held by value: the flag may go with its container while the write runs.
        const Steps steps = m_steps;
        co_await m_flag.set(value);
        // Written after the store's change, so the list shows the flag's place among the steps as
        // completed writes.
        steps->append(value ? QStringLiteral("flag on") : QStringLiteral("flag off"));
    }

private:
    KeyValueCleanupPendingFlag m_flag;
    Steps m_steps;
};

// A wipe step that a test can hold open. With no gate set it finishes at once; with one it waits
// until the gate is completed. The start count rises before the wait and the step is noted after
// it, so a held step shows as started but not listed.
class RecordingVideoTools final : public VideoCompressService {
public:
    RecordingVideoTools(Steps steps, const std::optional<Completer<void>>& gate, std::shared_ptr<int> starts)
        : m_steps(std::move(steps)), m_gate(gate), m_starts(std::move(starts)) {}
    QCoro::Task<> clearVideoToolsCache() override {
        ++*m_starts;
        // Held here: the step runs on to its end when the wipe that started it goes.
        const Steps steps = m_steps;
        if (m_gate) {
            const SharedFuture<void> released = m_gate->future();
            co_await released;
        }
        steps->append(QStringLiteral("video tools cache"));
    }

private:
    Steps m_steps;
    // A reference to the stack's optional, so a gate set after the container was built still
    // counts. It is looked at when the step starts.
    const std::optional<Completer<void>>& m_gate;
    std::shared_ptr<int> m_starts;
};

} // namespace

AuthStack::AuthStack(BrowserFlows browserFlows) : m_browserFlows(std::move(browserFlows)) {
    // The backend and the store come before restart(), because overrides() asks the backend for
    // its addresses and hands out the store.
    backend.start();
    store = std::make_shared<KeyValueStore>(dir.filePath(QStringLiteral("preferences.json")));
    restart();
}

AuthStack::~AuthStack() {
    // A wipe still running uses the stack's folders and fakes: it ends before they go.
    if (videoToolsGate) {
        // A step held at the gate would otherwise not finish, and the waits below depend on it.
        videoToolsGate->complete();
    }
    // An exception leaving a destructor would end the whole test program, so a failed wait becomes
    // an ordinary test failure.
    try {
        for (const SharedFuture<void>& wipes : m_wipesOfEarlierContainers) {
            runTask(wipes.wait());
        }
        awaitWipes();
    } catch (...) {
        ADD_FAILURE() << "a sign-out wipe did not end";
    }
    // The listener writes to states through this, so it is closed before the container and the
    // stack's members go.
    m_recording.close();
    m_container.reset();
    finishWorkerJobs();
}

// Acts as a new start of the app: the container and its providers are new, while preferences,
// secure store, backend and time carry over. states begins afresh, but steps keeps its earlier
// entries.
void AuthStack::restart() {
    m_recording.close();
    if (m_container) {
        // Taken before the reset, as the old container can't be asked for it afterwards.
        m_wipesOfEarlierContainers.push_back(m_container->read(pendingWipeProvider)->future());
    }
    m_container.reset();
    states.clear();
    m_container = std::make_unique<ProviderContainer>(overrides());
    // The result is unused; the read is there to have the container create the provider.
    m_container->read(signOutWipeProvider);
    m_recording = m_container->listen(
        sessionControllerProvider, [this](const std::optional<SessionState>&, const SessionState& next) { states.append(next); }, true);
}

std::vector<Override> AuthStack::overrides() {
    // A test can pass its own browser flows. The default ones return googleAnswer and appleAnswer
    // as they are when called, and an empty answer stands for a cancelled flow.
    std::vector<Override> browser = m_browserFlows ? m_browserFlows(*this)
                                                   : std::vector<Override>{browserSignInProvider.overrideWithValue(BrowserSignIn{
                                                         [this]() -> QCoro::Task<std::optional<QString>> { co_return googleAnswer; },
                                                         [this]() -> QCoro::Task<std::optional<AppleSignInAnswer>> { co_return appleAnswer; },
                                                     })};
    std::vector<Override> overrides{
        sharedPreferencesProvider.overrideWithValue(store),
        secureStoreProvider.overrideWithValue(std::static_pointer_cast<SecureStore>(secure)),
        clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
        timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
        apiClientProvider.overrideWith([this](Ref& ref) {
            // Made inside the container, so that the client uses this container's token store. It
            // is closed when the container is disposed of.
            auto client = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time),
                                                      ref.read(tokenStoreProvider), time);
            ref.onDispose([client] { client->close(); });
            return client;
        }),
        identityEndpointsProvider.overrideWithValue(IdentityEndpoints{backend.identityBaseUrl(), backend.secureTokenBaseUrl(), kApiKey}),
        authServiceProvider.overrideWith([](Ref& ref) { return AuthService::create(ref); }),
        cachedAccountStoreProvider.overrideWithValue(std::static_pointer_cast<CachedAccountStore>(
            std::make_shared<KeyValueCachedAccountStore>(store))),
        cleanupPendingFlagProvider.overrideWithValue(
            std::static_pointer_cast<CleanupPendingFlag>(std::make_shared<RecordingFlag>(store, steps))),
        mediaCacheManagerProvider.overrideWithValue(std::static_pointer_cast<MediaCacheManager>(
            std::make_shared<RecordingMediaCache>(dir.filePath(QStringLiteral("media")), steps, mediaCacheFails))),
        pushServiceProvider.overrideWithValue(std::static_pointer_cast<PushService>(std::make_shared<RecordingPushService>(steps))),
        appBadgeProvider.overrideWithValue(std::static_pointer_cast<AppBadge>(std::make_shared<RecordingBadge>(steps))),
        missedCallReadMarksProvider.overrideWith([this] { return std::make_unique<RecordingReadMarks>(steps); }),
        // Copies, not the stack: a wipe may run on after a test has let the stack go.
        postVideosFolder.overrideWithValue(FolderGetter([steps = steps, path = postVideosPath()]() -> QCoro::Task<QString> {
            // Noted when the wipe asks for the folder, so the entry doesn't show that the files
            // are already deleted.
            steps->append(QStringLiteral("post videos"));
            co_return path;
        })),
        pickedFileFoldersProvider.overrideWithValue(FolderListGetter([steps = steps, path = pickedPath()] {
            steps->append(QStringLiteral("picked files"));
            return QStringList{path};
        })),
        signOutWipeStepsProvider.overrideWith(featureSignOutWipeSteps),
        videoCompressServiceProvider.overrideWithValue(std::static_pointer_cast<VideoCompressService>(
            std::make_shared<RecordingVideoTools>(steps, videoToolsGate, videoToolsStarts))),
    };
    overrides.insert(overrides.end(), browser.begin(), browser.end());
    return overrides;
}

// Waits for the current container's wipes only. Those from before a restart() are kept in
// m_wipesOfEarlierContainers and awaited by the destructor.
void AuthStack::awaitWipes() {
    runTask(m_container->read(pendingWipeProvider)->future().wait());
}

bool AuthStack::cleanupPending() const {
    // Reads the stored key directly and not through the flag object, so it shows what a next start
    // would find. A missing key counts as false.
    return store->getBool(QStringLiteral("auth.cleanupPending")).value_or(false);
}

testbackend::SeededUser AuthStack::addUser(const QString& email, const QString& displayName) {
    // No password is given, so tests take the one in the returned user to sign in.
    return backend.addSignInUser(testbackend::NewUser{email, {}, displayName});
}

} // namespace ravolin::test

namespace ravolin {

// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads stand
// in ravolin and not in ravolin::test. There is one for each alternative because GoogleTest prints
// a variant by printing the value it holds; a failed state comparison then shows readable text.
void PrintTo(const SessionLoading& state, std::ostream* out) {
    *out << toString(SessionState(state)).toStdString();
}
void PrintTo(const SignedOut& state, std::ostream* out) {
    *out << toString(SessionState(state)).toStdString();
}
void PrintTo(const NeedsProfileName& state, std::ostream* out) {
    *out << toString(SessionState(state)).toStdString();
}
void PrintTo(const NeedsEmailVerification& state, std::ostream* out) {
    *out << toString(SessionState(state)).toStdString();
}
void PrintTo(const SignedIn& state, std::ostream* out) {
    *out << toString(SessionState(state)).toStdString();
}
void PrintTo(const RestoreFailed& state, std::ostream* out) {
    *out << toString(SessionState(state)).toStdString();
}

} // namespace ravolin
