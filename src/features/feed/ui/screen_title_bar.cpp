/*
 * Lays the back button, the title and an optional action in a row, with the spare width going to
 * the title.
 */
#include "features/feed/ui/screen_title_bar.h"

#include <QHBoxLayout>

namespace ravolin {

QHBoxLayout* screenTitleBar(QWidget* back, QWidget* title, QWidget* action) {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 16, 8);
    bar->setSpacing(12);
    bar->addWidget(back);
    bar->addWidget(title, 1);
    if (action) {
        bar->addWidget(action);
    }
    return bar;
}

} // namespace ravolin
