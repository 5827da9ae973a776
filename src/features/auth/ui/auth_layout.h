#pragma once

#include <QWidget>

namespace ravolin {

class AuthBackground;
class AuthPageScaffold;
class WelcomePanel;

// The window width from which the welcome panel stands beside the auth pages.
inline constexpr int kAuthWideWidth = 1100;

// Shows an auth page: alone on windows narrower than kAuthWideWidth; from that width
// on, over the auth background, the welcome panel in 45 parts of the width and the page
// in a column exactly 520 wide, centred in the other 55 parts.
class AuthLayout final : public QWidget {
    Q_OBJECT
public:
    explicit AuthLayout(AuthPageScaffold* page, QWidget* parent = nullptr);

    AuthPageScaffold* page() const { return m_page; }
    WelcomePanel* welcomePanel() const { return m_welcome; }
    bool isWide() const { return width() >= kAuthWideWidth; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QWidget* m_row;
    AuthBackground* m_background;
    WelcomePanel* m_welcome;
    AuthPageScaffold* m_page;
};

} // namespace ravolin
