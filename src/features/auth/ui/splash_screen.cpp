/*
 * Centres a child spinner in a one-cell grid, so it stays in the middle when the widget is
 * resized.
 */
#include "features/auth/ui/splash_screen.h"

#include "core/ui/progress_spinner.h"

#include <QGridLayout>

namespace ravolin {

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent), m_spinner(new ProgressSpinner(this)) {
    setObjectName(QStringLiteral("splash"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
}

} // namespace ravolin
