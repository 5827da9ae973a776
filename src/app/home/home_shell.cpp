#include "app/home/home_shell.h"

#include "app/home/chats_unread_count.h"
#include "app/home/home_navigation_bar.h"
#include "app/home/home_side_panel.h"
#include "app/router/app_routes.h"
#include "app/router/shell_navigation.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "features/auth/data/session_controller.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_lifecycle_binder.h"
#include "features/feed/post_sync.h"
#include "features/media/media_cache_manager.h"
#include "features/notifications/activity_items.h"
#include "features/notifications/desktop_notification_listener.h"
#include "features/notifications/push_setup_gate.h"
#include "features/people/people_api.h"

#include <QEvent>
#include <QPainter>

namespace ravolin {

namespace {

// The tab the back action falls back to.
constexpr int kChatsTab = 0;
// The tab of the friends' posts.
constexpr int kFeedTab = 1;
// The tab of the user's own profile.
constexpr int kMeTab = 3;
// Width of the line between the side panel and the tab.
constexpr int kDividerWidth = 1;

} // namespace

HomeShell::HomeShell(ShellNavigation& navigation, QWidget* parent)
    : ConsumerWidget(parent), m_navigation(navigation), m_router(container().read(routerProvider)) {
    setObjectName(QStringLiteral("homeShell"));
    m_branches = navigation.branchView();
    m_branches->setParent(this);
    // Placed at once: shown unplaced with the shell, the tabs' view would first be sized to
    // its size hint, which measures every tab in it.
    arrange();
    connect(&navigation, &ShellNavigation::changed, this, [this] { requestRebuild(); });
    m_backCallback = m_router->backButtonDispatcher().addCallback([this] { return back(); });
    // The wrappers around the home, innermost first.
    new DesktopNotificationListener(container(), this);
    new PushSetupGate(container(), this);
    new ChatLifecycleBinder(container(), this);
    rebuildNow();
}

void HomeShell::followRepository(const std::shared_ptr<ChatRepository>& repository) {
    if (repository == m_repository) {
        return;
    }
    disconnect(m_repositoryChanged);
    m_repository = repository;
    if (m_repository) {
        // One rebuild for a burst of changes.
        m_repositoryChanged = connect(m_repository.get(), &ChatRepository::changed, this, [this] { requestRebuild(); });
    }
}

HomeShell::~HomeShell() {
    disconnect(m_repositoryChanged);
    m_router->backButtonDispatcher().removeCallback(m_backCallback);
}

HomeNavigationBar& HomeShell::builtNavigationBar() {
    if (!m_bar) {
        m_bar = new HomeNavigationBar([this](int index) { onTabSelected(index); }, container().read(clockProvider),
                                      container().read(timerFactoryProvider), this);
    }
    return *m_bar;
}

HomeSidePanel& HomeShell::builtSidePanel() {
    if (!m_panel) {
        HomeSidePanel::Actions actions;
        actions.onSelect = [this](int index) { onTabSelected(index); };
        actions.onSearch = [this] { m_router->push(QStringLiteral("/home/search")); };
        actions.onNotifications = [this] { m_router->push(QStringLiteral("/home/notifications")); };
        actions.onSettings = [this] { m_router->go(QStringLiteral("/home/me/settings")); };
        actions.onProfile = [this] { onTabSelected(kMeTab); };
        m_panel = new HomeSidePanel(container().read(mediaCacheManagerProvider), std::move(actions), this);
    }
    return *m_panel;
}

bool HomeShell::back() {
    // A page pushed inside the tab (or over the home) closes first.
    if (m_router->pop()) {
        return true;
    }
    if (m_navigation.currentIndex() != kChatsTab) {
        m_navigation.goBranch(kChatsTab);
        return true;
    }
    return false;
}

void HomeShell::onTabSelected(int index) {
    if (index == kMeTab) {
        // The me tab's counts and lists are fetched again.
        container().invalidate(friendsProvider);
        container().invalidate(friendRequestsProvider);
    } else if (index == kFeedTab) {
        container().read(postSyncProvider)->refreshFeedIfShown();
    }
    m_navigation.goBranch(index, index == m_navigation.currentIndex());
}

bool HomeShell::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void HomeShell::rebuild() {
    const SessionState& state = watch(sessionControllerProvider);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const auto* signedIn = std::get_if<SignedIn>(&state);
    const std::shared_ptr<ChatRepository> repository = watch(chatRepositoryProvider);
    followRepository(repository);
    const QDateTime now = read(clockProvider)->now();
    const int chatsBadge = chatsUnreadCount(repository ? &repository->rooms() : nullptr, now);
    const int current = m_navigation.currentIndex();
    // Only a shown shell fills a frame, and only the one its width shows: the other is
    // built when a resize across kHomeWideWidth first shows it. A shell is made at a size
    // of no meaning and placed in the window later, so a frame filled then would be
    // built for nothing.
    if (!isVisible()) {
        m_filledWide.reset();
        return;
    }
    m_filledWide = isWide();
    if (!*m_filledWide) {
        builtNavigationBar().setTabs(homeTabs(this, chatsBadge, false), current);
        arrange();
        return;
    }
    SidePanelData data;
    const bool settingsShown = m_navigation.location().startsWith(QStringLiteral("/home/me/settings"));
    data.selectedIndex = settingsShown ? -1 : current;
    data.tabs = homeTabs(this, chatsBadge, true);
    data.settingsSelected = settingsShown;
    // Only the side panel shows the count; the narrow home leaves it to the chats header.
    const ActivityInputs inputs = watchActivityInputs(consumer());
    data.notificationCount =
        int(buildActivityItems(inputs, appLocalizationsOf(this), repository.get(), Timestamp::fromDateTime(now)).size());
    if (signedIn) {
        data.profileName = signedIn->account.displayName.value_or(QString()).trimmed();
        data.profileEmail = signedIn->account.email.value_or(QString());
        data.userId = signedIn->account.id;
        data.avatar = signedIn->account.avatar;
    }
    builtSidePanel().setData(data);
    arrange();
}

void HomeShell::showEvent(QShowEvent*) {
    fillShownFrame();
}

void HomeShell::resizeEvent(QResizeEvent*) {
    if (isVisible()) {
        fillShownFrame();
    }
}

void HomeShell::fillShownFrame() {
    // At once, before the next paint: the frame about to show may be unbuilt or stale.
    if (m_filledWide != isWide()) {
        rebuildNow();
    }
    arrange();
}

void HomeShell::arrange() {
    if (!m_branches) {
        return;
    }
    // Until the frame for the width is built, the tab takes the whole shell.
    if (isWide() && m_panel) {
        if (m_bar) {
            m_bar->hide();
        }
        // Placed before it shows, so that showing does not size it to its size hint first.
        m_panel->setGeometry(0, 0, m_panel->width(), height());
        m_panel->show();
        const int left = m_panel->width() + kDividerWidth;
        m_branches->setGeometry(left, 0, width() - left, height());
    } else if (!isWide() && m_bar) {
        if (m_panel) {
            m_panel->hide();
        }
        m_bar->show();
        const int barHeight = m_bar->height();
        m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
        m_branches->setGeometry(0, 0, width(), height() - barHeight);
    } else {
        m_branches->setGeometry(rect());
    }
}

void HomeShell::paintEvent(QPaintEvent*) {
    if (isWide() && m_panel) {
        QPainter(this).fillRect(QRect(m_panel->width(), 0, kDividerWidth, height()), AppPalette::of(this).border);
    }
}

} // namespace ravolin
