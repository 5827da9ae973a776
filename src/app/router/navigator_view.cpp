/*
 * Turns a list of route entries into stacked child pages, matched by entry id so that a page
 * survives changes around it. A sync reuses, builds or dismisses pages, then arrange decides which
 * are seen and in what order they lie; a resize runs only that second part. Dismissed pages drop
 * out of m_pages at once but stay child widgets until they delete themselves.
 */
#include "app/router/navigator_view.h"

#include "app/router/route_page_frame.h"

#include <QResizeEvent>
#include <algorithm>

namespace ravolin {

NavigatorView::NavigatorView(ScreenBuilder build, std::function<void()> dismiss, Clock& clock, TimerFactory& timers,
                             QWidget* parent)
    : QWidget(parent), m_build(std::move(build)), m_dismiss(std::move(dismiss)), m_clock(clock), m_timers(timers) {
    setObjectName(QStringLiteral("navigator"));
}

void NavigatorView::sync(const std::vector<RouteEntry>& entries) {
    const bool first = m_pages.empty();
    std::vector<RoutePageFrame*> next;
    std::vector<RoutePageFrame*> added;
    for (const RouteEntry& entry : entries) {
        if (RoutePageFrame* kept = pageOf(entry.id)) {
            kept->updateState(entry.state);
            next.push_back(kept);
            continue;
        }
        const RoutePresentation presentation = entry.route ? entry.route->presentation : RoutePresentation::fullPage;
        auto* page = new RoutePageFrame(entry.id, presentation, m_clock, m_timers, this);
        page->setGeometry(rect());
        page->setScreen(m_build(page, entry), entry.state);
        connect(page, &RoutePageFrame::barrierTapped, this, [this] { m_dismiss(); });
        next.push_back(page);
        added.push_back(page);
    }
    // m_pages still holds the old stack here, so a page absent from next has lost its entry.
    for (RoutePageFrame* page : m_pages) {
        if (std::find(next.begin(), next.end(), page) == next.end()) {
            page->leave();
        }
    }
    m_pages = std::move(next);
    arrange();
    // Runs after arrange, because fadeIn does nothing unless the width set there makes the page an
    // overlay.
    if (!first) {
        for (RoutePageFrame* page : added) {
            if (page->isVisible()) {
                page->fadeIn();
            }
        }
    }
}

RoutePageFrame* NavigatorView::pageOf(quint64 entryId) const {
    const auto found =
        std::find_if(m_pages.begin(), m_pages.end(), [entryId](const RoutePageFrame* page) { return page->entryId() == entryId; });
    return found == m_pages.end() ? nullptr : *found;
}

void NavigatorView::resizeEvent(QResizeEvent*) {
    arrange();
}

// Overlays show on wide windows only, so the width decides which pages are seen: the
// last full page and the overlays above it.
void NavigatorView::arrange() {
    const bool wide = window()->width() >= kWideWindowWidth;
    std::size_t base = 0;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        RoutePageFrame* page = m_pages[i];
        page->setGeometry(rect());
        page->setWide(wide);
        if (!page->isOverlay()) {
            base = i;
        }
    }
    // With a full page, another full page and an overlay on a wide window, base is 1: page 0
    // hides, the other two show. On a narrow window no page is an overlay, so base is the last
    // one.
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->setVisible(i >= base);
        m_pages[i]->raise();
    }
    // Pages on their way out stay on top until they are gone.
    for (RoutePageFrame* page : findChildren<RoutePageFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (page->isLeaving()) {
            page->setGeometry(rect());
            page->raise();
        }
    }
}

} // namespace ravolin
