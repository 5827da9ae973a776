#include "core/ui/full_screen_page.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace ravolin {

void showFullScreenPage(QWidget* anchor, QWidget* page) {
    QWidget* window = anchor->window();
    page->setParent(window);
    new FullScreenPageFit(window, page);
    page->setGeometry(window->rect());
    page->raise();
    page->show();
    page->setFocus(Qt::OtherFocusReason);
}

FullScreenPageFit::FullScreenPageFit(QWidget* window, QWidget* page)
    : QObject(page), m_window(window), m_page(page), m_previousFocus(QApplication::focusWidget()) {
    window->installEventFilter(this);
}

FullScreenPageFit::~FullScreenPageFit() {
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    if (m_previousFocus) {
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    }
}

bool FullScreenPageFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        m_page->setGeometry(m_window->rect());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ravolin
