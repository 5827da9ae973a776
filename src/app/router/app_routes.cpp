#include "app/router/app_routes.h"

#include "app/home/home_shell.h"
#include "app/router/placeholder_page.h"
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
#include "features/me/edit_profile_screen.h"
#include "features/me/settings_screen.h"
#include "features/notifications/notifications_panel.h"
#include "features/notifications/push_permission_gate.h"
#include "features/people/ui/blocked_people_screen.h"

namespace ravolin {

namespace {

using Arguments = PlaceholderPage::Arguments;

std::optional<QString> numberText(std::optional<qint64> value) {
    return value ? std::optional<QString>(QString::number(*value)) : std::nullopt;
}

// A route whose screen is not built yet: a placeholder page with the screen's name and
// the arguments that arguments reads from the route state.
Route placeholder(const QString& path, const QString& screenName, PlaceholderPage::ArgumentReader arguments = {},
                  std::vector<Route> routes = {}) {
    Route route;
    route.path = path;
    route.builder = [screenName, arguments = std::move(arguments)](QWidget* parent, const RouteState& state) -> QWidget* {
        return new PlaceholderPage(screenName, arguments, state, PlaceholderPage::Shape::page, parent);
    };
    route.routes = std::move(routes);
    return route;
}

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

// The profile page and the post page, which every tab but calls has.
std::vector<Route> profileAndPostRoutes() {
    return {
        keyedBy(placeholder(QStringLiteral("user"), QStringLiteral("UserProfileScreen"),
                            [](const RouteState& state) {
                                const std::optional<ProfileTab> tab = profileTabParameter(state, QStringLiteral("tab"));
                                return Arguments{
                                    {QStringLiteral("userId"), numberText(optionalIntParameter(state, QStringLiteral("id")))},
                                    {QStringLiteral("chatRoomId"),
                                     numberText(optionalIntParameter(state, QStringLiteral("chatRoomId")))},
                                    {QStringLiteral("tab"), tab ? std::optional<QString>(toString(*tab)) : std::nullopt},
                                };
                            }),
                QStringLiteral("id")),
        keyedBy(placeholder(QStringLiteral("post"), QStringLiteral("PostScreen"),
                            [](const RouteState& state) {
                                return Arguments{
                                    {QStringLiteral("postId"), QString::number(intParameter(state, QStringLiteral("id"), 0))}};
                            }),
                QStringLiteral("id")),
    };
}

template <typename... More>
std::vector<Route> routes(std::vector<Route> first, More... more) {
    (first.push_back(std::move(more)), ...);
    return first;
}

Route panelOverlay(const QString& path, const QString& screenName) {
    Route route;
    route.path = path;
    route.presentation = RoutePresentation::panelOverlay;
    route.builder = [screenName](QWidget* parent, const RouteState& state) -> QWidget* {
        return new PlaceholderPage(screenName, {}, state, PlaceholderPage::Shape::panel, parent);
    };
    return route;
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
                        presentedAs(placeholder(QStringLiteral("find"), QStringLiteral("FindPeopleScreen"), {},
                                                {placeholder(QStringLiteral("profile"), QStringLiteral("UserProfileScreen")),
                                                 placeholder(QStringLiteral("contacts"), QStringLiteral("ContactsMatchScreen"))}),
                                    RoutePresentation::dialogOverlay))),
        placeholder(QStringLiteral("/home/feed"), QStringLiteral("FeedTabScreen"), {},
                    routes(profileAndPostRoutes(), placeholder(QStringLiteral("compose"), QStringLiteral("ComposePostScreen")))),
        screen<CallsTabScreen>(QStringLiteral("/home/calls")),
        placeholder(QStringLiteral("/home/me"), QStringLiteral("MeTab"), {},
                    routes(profileAndPostRoutes(), screen<EditProfileScreen>(QStringLiteral("edit")),
                           screen<BlockedPeopleScreen>(QStringLiteral("blocked")),
                           placeholder(QStringLiteral("friends"), QStringLiteral("FriendsScreen")),
                           placeholder(QStringLiteral("requests"), QStringLiteral("FriendRequestsScreen")),
                           placeholder(QStringLiteral("saved"), QStringLiteral("SavedPostsScreen")),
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
        panelOverlay(QStringLiteral("/home/search"), QStringLiteral("SearchScreen")),
        presentedAs(withChildren(screen<NotificationsPanel>(QStringLiteral("/home/notifications")), {notificationSettings()}),
                    RoutePresentation::panelOverlay),
    };
}

QString tabRootOf(const QString& location) {
    if (location.startsWith(QStringLiteral("/home/me"))) {
        return QStringLiteral("/home/me");
    }
    if (location.startsWith(QStringLiteral("/home/feed"))) {
        return QStringLiteral("/home/feed");
    }
    return QStringLiteral("/home/chats");
}

QString postLocation(const QString& location, qint64 postId) {
    return tabRootOf(location) + QStringLiteral("/post?id=") + QString::number(postId);
}

QString userLocation(const QString& location, qint64 userId) {
    return tabRootOf(location) + QStringLiteral("/user?id=") + QString::number(userId);
}

} // namespace ravolin
