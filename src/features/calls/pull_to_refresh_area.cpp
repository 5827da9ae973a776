#include "features/calls/pull_to_refresh_area.h"

#include "core/async/detach.h"
#include "core/ui/progress_spinner.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace ravolin {

namespace {

// The spinner's size, and how far below the top it shows.
constexpr int kSpinnerSize = 28;
constexpr int kSpinnerTop = 10;
// Pixels a wheel notch pulls.
constexpr qreal kNotchPixels = 40;

} // namespace

PullToRefreshArea::PullToRefreshArea(QWidget* parent) : QScrollArea(parent), m_spinner(new ProgressSpinner(this, kSpinnerSize)) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_spinner->setObjectName(QStringLiteral("refreshIndicator"));
    m_spinner->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        emit scrolled(verticalScrollBar()->maximum() - value);
    });
}

void PullToRefreshArea::refresh() {
    if (!m_refreshing && m_refresh) {
        detach(runRefresh(), QStringLiteral("calls: refresh failed"));
    }
}

QCoro::Task<> PullToRefreshArea::runRefresh() {
    m_refreshing = true;
    placeSpinner();
    m_spinner->show();
    m_spinner->raise();
    try {
        co_await m_lifetime.guard(m_refresh());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        // The refresh tells of its own failure; the indicator goes all the same.
    }
    m_spinner->hide();
    m_refreshing = false;
}

void PullToRefreshArea::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const qreal up = pixels.isNull() ? event->angleDelta().y() / 120.0 * kNotchPixels : qreal(pixels.y());
    if (up > 0 && verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
        m_pulled += up;
        if (m_pulled >= kPullDistance) {
            m_pulled = 0;
            refresh();
        }
        event->accept();
        return;
    }
    m_pulled = 0;
    QScrollArea::wheelEvent(event);
}

void PullToRefreshArea::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        refresh();
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void PullToRefreshArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeSpinner();
}

void PullToRefreshArea::placeSpinner() {
    m_spinner->setGeometry((width() - kSpinnerSize) / 2, kSpinnerTop, kSpinnerSize, kSpinnerSize);
}

} // namespace ravolin
