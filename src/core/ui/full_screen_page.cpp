/*
 * Lays a page over the outermost themed widget and ties a helper object to it that tracks resizes
 * and restores the focus. The helper is the page's child, so deleting the page ends both jobs. It
 * must be made before the page takes the focus, because its constructor records the widget that
 * has it.
 */
#include "core/ui/full_screen_page.h"

#include "core/theme/theme_scope.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace ravolin {

QWidget* overlayHostOf(const QWidget* anchor) {
    QWidget* host = anchor->window();
    for (const QWidget* current = anchor; current;) {
        // Each round goes on above the widget that carries the scope just found, so the last one
        // found is the outermost.
        const ThemeScope* scope = ThemeScope::find(current);
        if (!scope) {
            break;
        }
        host = qobject_cast<QWidget*>(scope->parent());
        current = host ? host->parentWidget() : nullptr;
    }
    return host;
}

void showFullScreenPage(QWidget* anchor, QWidget* page) {
    QWidget* window = overlayHostOf(anchor);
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
