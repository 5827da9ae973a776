#include "app/router/route_page_frame.h"

#include "app/router/routed_screen.h"
#include "core/async/clock.h"
#include "core/async/timer_factory.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/dialog_card.h"
#include "core/ui/ease_out_curve.h"
#include "core/ui/page_visibility.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace ravolin {

namespace {

// Time between two frames of a fade.
constexpr std::chrono::milliseconds kFrameInterval{16};

} // namespace

RoutePageFrame::RoutePageFrame(quint64 entryId, RoutePresentation presentation, Clock& clock, TimerFactory& timers,
                               QWidget* parent)
    : QWidget(parent),
      m_entryId(entryId),
      m_visibility(new PageVisibility(this)),
      m_presentation(presentation),
      m_clock(clock),
      m_timers(timers) {
    setObjectName(QStringLiteral("routePage"));
    present();
}

RoutePageFrame::~RoutePageFrame() = default;

void RoutePageFrame::setScreen(QWidget* screen, const RouteState& state) {
    m_location = state.location;
    m_screen = screen;
    m_screen->setParent(this);
    // Placed before it shows: a screen shown unplaced is first sized to its size hint,
    // which measures every part of it only for the size to be replaced at once.
    layOut();
    m_screen->show();
    present();
}

void RoutePageFrame::updateState(const RouteState& state) {
    if (state.location == m_location) {
        return;
    }
    m_location = state.location;
    if (auto* routed = dynamic_cast<RoutedScreen*>(m_screen)) {
        routed->routeStateChanged(state);
    }
}

void RoutePageFrame::setWide(bool wide) {
    if (wide == m_wide) {
        return;
    }
    m_wide = wide;
    present();
}

bool RoutePageFrame::isOverlay() const {
    return m_wide && m_presentation != RoutePresentation::fullPage;
}

void RoutePageFrame::fadeIn() {
    if (isOverlay()) {
        m_value = 0.0;
        startFade(kOverlayEnterDuration, true);
    }
}

void RoutePageFrame::leave() {
    m_leaving = true;
    // A closing page takes no more input, like a page that is gone.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (isOverlay() && isVisible()) {
        startFade(kOverlayExitDuration, false);
        return;
    }
    hide();
    deleteLater();
}

// Puts the screen in a dialog card, or takes it out of one, as the presentation asks.
void RoutePageFrame::present() {
    const bool dialog = isOverlay() && m_presentation == RoutePresentation::dialogOverlay;
    if (m_screen && dialog && !m_card) {
        m_card = new DialogCard(m_screen, this);
        m_card->show();
    } else if (m_screen && !dialog && m_card) {
        m_screen->setParent(this);
        m_screen->show();
        delete m_card;
        m_card = nullptr;
    }
    setAutoFillBackground(!isOverlay());
    nameBarrier();
    layOut();
    update();
}

void RoutePageFrame::layOut() {
    if (m_card) {
        m_card->setGeometry(rect());
    } else if (m_screen) {
        m_screen->setGeometry(rect());
    }
}

void RoutePageFrame::resizeEvent(QResizeEvent*) {
    layOut();
}

void RoutePageFrame::paintEvent(QPaintEvent*) {
    if (isOverlay()) {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(kBarrierColor));
    }
}

// A press that no control of the screen took lands here: on the barrier it may close the
// page; a press inside the card stays there.
bool RoutePageFrame::isBarrierAt(const QPoint& position) const {
    if (!isOverlay()) {
        return false;
    }
    if (m_card) {
        return !m_card->card()->geometry().translated(m_card->pos()).contains(position);
    }
    return true;
}

void RoutePageFrame::mousePressEvent(QMouseEvent* event) {
    m_barrierPressed = event->button() == Qt::LeftButton && isBarrierAt(event->position().toPoint());
    event->setAccepted(isOverlay());
}

void RoutePageFrame::mouseReleaseEvent(QMouseEvent* event) {
    const bool tapped = m_barrierPressed && event->button() == Qt::LeftButton && isBarrierAt(event->position().toPoint());
    m_barrierPressed = false;
    event->setAccepted(isOverlay());
    if (tapped) {
        emit barrierTapped();
    }
}

bool RoutePageFrame::event(QEvent* event) {
    if (needsTexts(this, event)) {
        nameBarrier();
    }
    return QWidget::event(event);
}

void RoutePageFrame::nameBarrier() {
    setAccessibleName(isOverlay() && LocalizationsScope::find(this)
                          ? localizedText(this, QStringLiteral("Dismiss"), QStringLiteral("Үл хэрэгсэх"))
                          : QString());
}

// The route's animation value runs towards 1 on the way in and towards 0 on the way
// out, from wherever it is, at the pace of a whole run in duration.
void RoutePageFrame::startFade(std::chrono::milliseconds duration, bool entering) {
    if (!m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_opacity);
    }
    m_entering = entering;
    m_fadeFrom = m_value;
    m_fadeDuration = duration;
    m_fadeStartedAt = m_clock.now();
    m_opacity->setOpacity(easeOutCurve().valueForProgress(m_value));
    m_fadeTimer = m_timers.startPeriodic(kFrameInterval, [this] { onFadeFrame(); });
}

void RoutePageFrame::onFadeFrame() {
    const double elapsed = static_cast<double>(m_fadeStartedAt.msecsTo(m_clock.now()));
    const double moved = elapsed / static_cast<double>(m_fadeDuration.count());
    m_value = std::clamp(m_entering ? m_fadeFrom + moved : m_fadeFrom - moved, 0.0, 1.0);
    m_opacity->setOpacity(easeOutCurve().valueForProgress(m_value));
    if (m_entering ? m_value < 1.0 : m_value > 0.0) {
        return;
    }
    m_fadeTimer->cancel();
    if (m_leaving) {
        hide();
        deleteLater();
        return;
    }
    // Fully shown: paint directly again instead of through the effect.
    setGraphicsEffect(nullptr);
    m_opacity = nullptr;
}

} // namespace ravolin
