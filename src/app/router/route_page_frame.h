#pragma once

#include "app/router/route.h"

#include <QDateTime>
#include <QWidget>
#include <chrono>
#include <memory>

class QGraphicsOpacityEffect;

namespace ravolin {

class Clock;
class DialogCard;
class PageVisibility;
class Timer;
class TimerFactory;

// How long an overlay page takes to fade in, and to fade out when it closes.
inline constexpr std::chrono::milliseconds kOverlayEnterDuration{160};
inline constexpr std::chrono::milliseconds kOverlayExitDuration{120};

// The colour of the barrier behind an overlay page: black at 38 %.
inline constexpr QRgb kBarrierColor = qRgba(0, 0, 0, 0x61);

// Holds one page's screen in its navigator. A full page is opaque and fills the
// navigator; on wide windows an overlay route shows over the page below it behind a
// dimmed barrier, fading in and out, and a tap on the barrier asks to close it.
class RoutePageFrame final : public QWidget {
    Q_OBJECT
public:
    RoutePageFrame(quint64 entryId, RoutePresentation presentation, Clock& clock, TimerFactory& timers,
                   QWidget* parent = nullptr);
    ~RoutePageFrame() override;

    quint64 entryId() const { return m_entryId; }
    // Whether the page is in sight, for its screen to follow.
    PageVisibility* visibility() const { return m_visibility; }

    // Takes screen, made for state, as the page's content.
    void setScreen(QWidget* screen, const RouteState& state);
    // Passes a kept page's new state on to a screen that follows it.
    void updateState(const RouteState& state);

    // Overlay routes show as overlays only on wide windows.
    void setWide(bool wide);
    bool isOverlay() const;

    void fadeIn();
    // Fades an overlay out before it goes; a full page goes at once. The frame deletes itself.
    void leave();
    bool isLeaving() const { return m_leaving; }

signals:
    void barrierTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void present();
    // Screen readers hear the barrier as the way to close the page.
    void nameBarrier();
    void layOut();
    bool isBarrierAt(const QPoint& position) const;
    void startFade(std::chrono::milliseconds duration, bool entering);
    void onFadeFrame();

    quint64 m_entryId;
    PageVisibility* m_visibility;
    RoutePresentation m_presentation;
    Clock& m_clock;
    TimerFactory& m_timers;
    QWidget* m_screen = nullptr;
    QString m_location;
    DialogCard* m_card = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    bool m_wide = false;
    bool m_leaving = false;
    bool m_barrierPressed = false;
    bool m_entering = false;
    // The route's animation value: 0 hidden, 1 fully shown.
    double m_value = 1.0;
    double m_fadeFrom = 1.0;
    std::chrono::milliseconds m_fadeDuration{0};
    QDateTime m_fadeStartedAt;
    std::unique_ptr<Timer> m_fadeTimer;
};

} // namespace ravolin
