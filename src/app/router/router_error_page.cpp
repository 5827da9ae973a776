/*
 * Stacks a title, the error text and a home button in the middle of the page, and leaves the
 * navigation itself to the callback.
 */
#include "app/router/router_error_page.h"

#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

RouterErrorPage::RouterErrorPage(const QString& location, const QString& error, std::function<void()> goHome,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("routerError"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* title = new ThemedText(QStringLiteral("Page Not Found"), TextStyle(22, QFont::Bold), PaletteRole::textPrimary, this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* detail = new ThemedText(error, TextStyle(14, QFont::Medium), PaletteRole::textSecondary, this);
    detail->setObjectName(QStringLiteral("routerErrorText"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    // The visible text is the error alone; the location shows on hover.
    detail->setToolTip(location);
    layout->addWidget(detail);
    auto* home = new QPushButton(QStringLiteral("Home"), this);
    home->setObjectName(QStringLiteral("routerErrorHome"));
    // The connection owns the callback, so it lasts as long as the button; it must hold a
    // function, since calling an empty std::function throws.
    connect(home, &QPushButton::clicked, this, [goHome = std::move(goHome)] { goHome(); });
    layout->addWidget(home, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

} // namespace ravolin
