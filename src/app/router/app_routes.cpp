#include "app/router/app_routes.h"

#include "app/home/home_shell.h"
#include "app/router/route_parameters.h"
#include "core/state/provider_scope.h"
#include "features/auth/ui/profile_name_screen.h"
#include "features/auth/ui/reset_password_screen.h"
#include "features/auth/ui/restore_failed_screen.h"
#include "features/auth/ui/sign_in_screen.h"
#include "features/auth/ui/sign_up_screen.h"
#include "features/auth/ui/splash_screen.h"
#include "features/auth/ui/verify_email_screen.h"
#include "features/calls/calls_tab_screen.h"
#include "features/chat/ui/chat_room_screen.h"
#include "features/chat/ui/chats_tab_screen.h"
#include "features/chat/ui/group_info_screen.h"
#include "features/chat/ui/new_group_screen.h"
#include "features/feed/ui/compose_post_screen.h"
#include "features/feed/ui/feed_tab_screen.h"
#include "features/feed/ui/post_screen.h"
#include "features/feed/ui/saved_posts_screen.h"
#include "features/me/edit_profile_screen.h"
#include "features/me/me_tab.h"
#include "features/me/settings_screen.h"
#include "features/notifications/notifications_panel.h"
#include "features/notifications/push_permission_gate.h"
#include "features/people/ui/blocked_people_screen.h"
#include "features/people/ui/contacts_match_screen.h"
#include "features/people/ui/find_people_screen.h"
#include "features/people/ui/friend_requests_screen.h"
#include "features/people/ui/friends_screen.h"
#include "features/people/ui/search_screen.h"
#include "features/people/ui/user_profile_screen.h"

namespace ravolin {

namespace {

// A route that shows Screen, made with the page's parent.
template <typename Screen>
Route screen(const QString& path) {
    Route route;
    route.path = path;
    route.builder = [](QWidget* parent, const RouteState&) -> QWidget* { return new Screen(parent); };
    return route;
}

// The page of one group, by the room id of "id" (0 when missing or not a number).
Route groupInfo(const QString& path) {
    Route route;
    route.path = path;
    route.builder = [](QWidget* parent, const RouteState& state) -> QWidget* {
        return new GroupInfoScreen(intParameter(state, QStringLiteral("id"), 0), parent);
    };
    return route;
}

// The chat room of the route's "id"; a fresh screen for every id text (the page key).
Route chatRoom() {
    Route route;
    route.path = QStringLiteral("room");
    route.keyParameter = QStringLiteral("id");
    route.builder = [](QWidget* parent, const RouteState& state) -> QWidget* {
        return new ChatRoomScreen(state.queryParameter(QStringLiteral("id")), parent);
    };
    return route;
}

// A branch root that shows Screen with its child routes.
template <typename Screen>
Route screenWithRoutes(const QString& path, std::vector<Route> routes) {
    Route route = screen<Screen>(path);
    route.routes = std::move(routes);
    return route;
}

// The chats tab, which makes the first-run push permission request once first shown.
Route chatsTab(std::vector<Route> routes) {
    Route route;
    route.path = QStringLiteral("/home/chats");
    route.builder = [](QWidget* parent, const RouteState&) -> QWidget* {
        auto* tab = new ChatsTabScreen(parent);
        new PushPermissionGate(ProviderScope::containerOf(tab), tab);
        return tab;
    };
    route.routes = std::move(routes);
    return route;
}

Route keyedBy(Route route, const QString& keyParameter) {
    route.keyParameter = keyParameter;
    return route;
}

Route withChildren(Route route, std::vector<Route> children) {
    route.routes = std::move(children);
    return route;
}

Route presentedAs(Route route, RoutePresentation presentation) {
    route.presentation = presentation;
    return route;
}

// The post of the route's "id" (0 when missing or not a number, which no post has).
Route postPage() {
    Route route;
    route.path = QStringLiteral("post");
    route.builder = [](QWidget* parent, const RouteState& state) -> QWidget* {
        return new PostScreen(intParameter(state, QStringLiteral("id"), 0), parent);
    };
    return route;
}

// The user the navigation brought along; none when it brought no User.
std::optional<User> extraUser(const RouteState& state) {
    if (const auto* user = std::any_cast<User>(&state.extra)) {
        return *user;
    }
    return std::nullopt;
}

// A user's profile by the route's "id", "chatRoomId" and "tab" (each none when missing
// or not understood) and the User brought along; a fresh page for every id text.
Route userProfile() {
    Route route;
    route.path = QStringLiteral("user");
    route.keyParameter = QStringLiteral("id");
    route.builder = [](QWidget* parent, const RouteState& state) -> QWidget* {
        return new UserProfileScreen({extraUser(state), optionalIntParameter(state, QStringLiteral("id")),
                                      optionalIntParameter(state, QStringLiteral("chatRoomId")),
                                      profileTabParameter(state, QStringLiteral("tab"))},
                                     parent);
    };
    return route;
}

// The profile of the person find people found: only the User brought along.
Route foundProfile() {
    Route route;
    route.path = QStringLiteral("profile");
    route.builder = [](QWidget* parent, const RouteState& state) -> QWidget* {
        return new UserProfileScreen({extraUser(state), std::nullopt, std::nullopt, std::nullopt}, parent);
    };
    return route;
}

// The profile page and the post page, which every tab but calls has.
std::vector<Route> profileAndPostRoutes() {
    return {
        userProfile(),
        keyedBy(postPage(), QStringLiteral("id")),
    };
}

template <typename... More>
std::vector<Route> routes(std::vector<Route> first, More... more) {
    (first.push_back(std::move(more)), ...);
    return first;
}

// The settings on the section of the route's "section" (none: the list, or the account
// on a wide window); a fresh screen for every section text (the page key).
Route settings() {
    Route route;
    route.path = QStringLiteral("settings");
    route.keyParameter = QStringLiteral("section");
    route.builder = [](QWidget* parent, const RouteState& state) -> QWidget* {
        return new SettingsScreen(state.queryParameter(QStringLiteral("section")), parent);
    };
    return route;
}

// The settings on the notifications section.
Route notificationSettings() {
    Route route;
    route.path = QStringLiteral("settings");
    route.builder = [](QWidget* parent, const RouteState&) -> QWidget* {
        return new SettingsScreen(QStringLiteral("notifications"), parent);
    };
    return route;
}

} // namespace

RouteTable appRouteTable() {
    ShellRoute home;
    home.builder = [](QWidget* parent, ShellNavigation& navigation) -> QWidget* {
        return new HomeShell(navigation, parent);
    };
    home.branches = {
        chatsTab(routes(profileAndPostRoutes(), chatRoom(),
                        presentedAs(screen<NewGroupScreen>(QStringLiteral("new-group")), RoutePresentation::dialogOverlay),
                        keyedBy(groupInfo(QStringLiteral("group")), QStringLiteral("id")),
                        presentedAs(screenWithRoutes<FindPeopleScreen>(QStringLiteral("find"),
                                                                       {foundProfile(), screen<ContactsMatchScreen>(QStringLiteral("contacts"))}),
                                    RoutePresentation::dialogOverlay))),
        screenWithRoutes<FeedTabScreen>(QStringLiteral("/home/feed"),
                                        routes(profileAndPostRoutes(), screen<ComposePostScreen>(QStringLiteral("compose")))),
        screen<CallsTabScreen>(QStringLiteral("/home/calls")),
        screenWithRoutes<MeTab>(QStringLiteral("/home/me"),
                    routes(profileAndPostRoutes(), screen<EditProfileScreen>(QStringLiteral("edit")),
                           screen<BlockedPeopleScreen>(QStringLiteral("blocked")),
                           screen<FriendsScreen>(QStringLiteral("friends")),
                           screen<FriendRequestsScreen>(QStringLiteral("requests")),
                           screen<SavedPostsScreen>(QStringLiteral("saved")),
                           settings())),
    };

    return {
        screen<SplashScreen>(QStringLiteral("/splash")),
        screen<RestoreFailedScreen>(QStringLiteral("/restore-failed")),
        screen<SignInScreen>(QStringLiteral("/sign-in")),
        screen<SignUpScreen>(QStringLiteral("/sign-up")),
        screen<ResetPasswordScreen>(QStringLiteral("/reset-password")),
        screen<VerifyEmailScreen>(QStringLiteral("/verify-email")),
        screen<ProfileNameScreen>(QStringLiteral("/profile/name")),
        home,
        presentedAs(screen<SearchScreen>(QStringLiteral("/home/search")), RoutePresentation::panelOverlay),
        presentedAs(withChildren(screen<NotificationsPanel>(QStringLiteral("/home/notifications")), {notificationSettings()}),
                    RoutePresentation::panelOverlay),
    };
}

} // namespace ravolin
