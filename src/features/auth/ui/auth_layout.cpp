/*
 * Places an auth page and the welcome panel by the width of the window. The constructor hangs both
 * under m_row, hands that row to the background and runs arrange(), which resizeEvent runs again.
 * Geometry is set by hand, with no Qt layout.
 */
#include "features/auth/ui/auth_layout.h"

#include "features/auth/ui/auth_background.h"
#include "features/auth/ui/auth_page_scaffold.h"
#include "features/auth/ui/welcome_panel.h"

namespace ravolin {

namespace {

// The welcome panel's share of the width, of 100 parts.
constexpr int kWelcomeParts = 45;
// Width of the page's column beside it.
constexpr int kPageColumnWidth = 520;
// Room around the welcome card.
constexpr int kWelcomeMargin = 24;

} // namespace

AuthLayout::AuthLayout(AuthPageScaffold* page, QWidget* parent)
    : QWidget(parent), m_row(new QWidget), m_welcome(new WelcomePanel(m_row)), m_page(page) {
    setObjectName(QStringLiteral("authLayout"));
    page->setParent(m_row);
    m_background = new AuthBackground(m_row, this);
    arrange();
}

void AuthLayout::resizeEvent(QResizeEvent*) {
    arrange();
}

void AuthLayout::arrange() {
    m_background->setGeometry(rect());
    m_row->setGeometry(rect());
    if (!isWide()) {
        m_welcome->hide();
        m_page->setGeometry(rect());
        return;
    }
    // At 1100 wide: 1100 * 45 / 100 = 495 for the panel, 605 left, a gap of (605 - 520) / 2 = 42,
    // so the page starts at 537.
    const int welcomeWidth = width() * kWelcomeParts / 100;
    m_welcome->setGeometry(QRect(0, 0, welcomeWidth, height()).adjusted(kWelcomeMargin, kWelcomeMargin, 0, -kWelcomeMargin));
    m_welcome->show();
    const int rest = width() - welcomeWidth;
    const int gap = std::max(0, (rest - kPageColumnWidth) / 2);
    m_page->setGeometry(welcomeWidth + gap, 0, std::min(kPageColumnWidth, rest), height());
}

} // namespace ravolin
