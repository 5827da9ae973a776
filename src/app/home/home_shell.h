#pragma once

#include "core/state/consumer_widget.h"

#include <QPointer>

#include <optional>

namespace ravolin {

class AppRouter;
class ChatRepository;
class HomeNavigationBar;
class HomeSidePanel;
class ShellNavigation;

// The window width from which the home shows its side panel instead of the bottom bar.
inline constexpr int kHomeWideWidth = 1100;

// The frame around the four tabs of a signed-in user: below kHomeWideWidth the current
// tab above the bottom bar, from it on the side panel at the left with the tab beside it.
// It holds no state: the tabs and their stacks belong to the router's shell, so resizing
// across the width keeps every tab's stack. The back action leaves the home only from
// the Chats tab; on another tab it first returns to Chats.
class HomeShell final : public ConsumerWidget {
    Q_OBJECT
public:
    HomeShell(ShellNavigation& navigation, QWidget* parent);
    ~HomeShell() override;

    // A tap on tab index: the current tab returns to its root page, another tab shows
    // with its stack as it was. The feed's tab reloads the feed's first page when the
    // feed is loaded.
    void onTabSelected(int index);

    bool isWide() const { return width() >= kHomeWideWidth; }
    // Each is built the first time the width shows it: null until then.
    HomeNavigationBar* navigationBar() const { return m_bar; }
    HomeSidePanel* sidePanel() const { return m_panel; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fillShownFrame();
    void arrange();
    HomeNavigationBar& builtNavigationBar();
    HomeSidePanel& builtSidePanel();
    bool back();
    // Follows the chat repository's changes, so that the Chats badge follows new messages.
    void followRepository(const std::shared_ptr<ChatRepository>& repository);

    ShellNavigation& m_navigation;
    std::shared_ptr<AppRouter> m_router;
    QPointer<QWidget> m_branches;
    HomeNavigationBar* m_bar = nullptr;
    HomeSidePanel* m_panel = nullptr;
    int m_backCallback = 0;
    // Whether the last rebuild filled the side panel (and counted its activity items)
    // or the bottom bar; none when it ran while the shell was hidden.
    std::optional<bool> m_filledWide;
    std::shared_ptr<ChatRepository> m_repository;
    QMetaObject::Connection m_repositoryChanged;
};

} // namespace ravolin
