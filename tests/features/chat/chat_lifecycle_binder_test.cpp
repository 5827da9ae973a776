/*
 * Checks when a chat repository connects and when it counts as in front, as the app moves between
 * lifecycle states and the session changes. Each test mounts a home widget, makes a repository and
 * shows it. Showing swaps the pointer behind the repository provider and then sets a new session
 * state, which makes that provider run again. Lifecycle states go in through the shared
 * AppLifecycle, before or after showing, and the effect is read from the repository itself.
 */
#include "core/state/provider_container.h"
#include "core/ui/app_lifecycle.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_lifecycle_binder.h"
#include "features/notifications/desktop_notification_listener.h"

#include <QWidget>

namespace ravolin::test {
namespace {

class ScriptedSession final : public SessionController {
public:
    SessionState build() override { return SessionLoading{}; }
};

// The binder and the listener on a home widget, over a repository the test swaps.
class ChatLifecycleBinding : public ChatRepositoryFixture {
protected:
    void mount() {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            sessionControllerProvider.overrideWith([] { return std::make_unique<ScriptedSession>(); }),
            appLifecycleProvider.overrideWithValue(lifecycle),
            chatRepositoryProvider.overrideWith([this](Ref& ref) {
                // The container cannot observe the plain member shown, so it is this watch that
                // makes a new session state rebuild the provider and pick up the swapped pointer.
                ref.watch(sessionControllerProvider);
                return shown;
            }),
        });
        home = std::make_unique<QWidget>();
        new ChatLifecycleBinder(*container, home.get());
        new DesktopNotificationListener(*container, home.get());
    }
    // Shows repository as the signed-in user's.
    void show(std::shared_ptr<ChatRepository> repository) {
        shown = std::move(repository);
        SignedIn state;
        // A null repository goes with the id me.id + 1000, so the state set here differs from the
        // one an earlier show() left.
        state.account.id = me.id + (shown ? 0 : 1000);
        container->read(sessionControllerProvider.notifier()).setState(state);
        time->settle();
    }
    // Counts every state but offline, so a socket that is still opening is enough; isOnline() is
    // the stricter check.
    bool connecting() const { return repository->connectionState() != ChatConnectionState::offline; }

    std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
    std::shared_ptr<ChatRepository> shown;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> home;
};

TEST_F(ChatLifecycleBinding, ANewRepositoryIsResumedWhenTheAppIsInFrontOrNothingWasReported) {
    mount();
    make();
    show(repository);
    EXPECT_TRUE(connecting()) << "nothing reported yet counts as in front";
    EXPECT_TRUE(repository->isForeground());
}

TEST_F(ChatLifecycleBinding, ANewRepositoryWaitsOnlyWhileTheAppIsPaused) {
    // A window that starts behind another one, or minimised, still gets its socket: it
    // must hear its messages to notify of them.
    const struct {
        AppLifecycleState state;
        bool connects;
    } cases[] = {
        {AppLifecycleState::inactive, true},
        {AppLifecycleState::hidden, true},
        {AppLifecycleState::paused, false},
    };
    for (const auto& each : cases) {
        mount();
        // Reported before the repository exists, so a state already in force has to be applied to
        // a newcomer.
        lifecycle->report(each.state);
        make();
        show(repository);
        EXPECT_EQ(connecting(), each.connects) << int(each.state);
        EXPECT_FALSE(repository->isForeground()) << int(each.state);
        // The widget goes first, because the next mount() replaces the container that the binder
        // and listener were built on.
        home.reset();
        runTask(repository->dispose().wait());
        repository.reset();
    }
}

TEST_F(ChatLifecycleBinding, OnlyPauseAndResumeMoveTheConnectionAndOnlyResumedIsInFront) {
    mount();
    lifecycle->report(AppLifecycleState::paused);
    make();
    show(repository);
    EXPECT_FALSE(connecting()) << "held until the app comes back";
    EXPECT_FALSE(repository->isForeground());

    lifecycle->report(AppLifecycleState::resumed);
    EXPECT_TRUE(connecting());
    EXPECT_TRUE(repository->isForeground());
    // Resuming only starts the connection. The loop below needs an established one to show that it
    // stays.
    ASSERT_TRUE(waitFor([&] { return repository->isOnline(); }));

    // Minimised or not active: the socket stays, the app is not in front.
    for (const auto state : {AppLifecycleState::hidden, AppLifecycleState::inactive}) {
        lifecycle->report(state);
        EXPECT_TRUE(repository->isOnline());
        EXPECT_FALSE(repository->isForeground());
    }
    lifecycle->report(AppLifecycleState::paused);
    ASSERT_TRUE(waitFor([&] { return repository->connectionState() == ChatConnectionState::offline; }));
}

TEST_F(ChatLifecycleBinding, SigningOutHoldsNothingAndCallsNothing) {
    mount();
    make();
    show(repository);
    // The fixture's own pointer keeps the repository alive, so its state can still be read after
    // shown is null.
    show(nullptr);
    lifecycle->report(AppLifecycleState::paused);
    EXPECT_TRUE(connecting()) << "the repository shown before is no longer paused by the app";
}

} // namespace
} // namespace ravolin::test
