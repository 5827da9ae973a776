/*
 * Keeps a queue of messages and shows them in turn in a bar laid by hand over the window.
 * enqueue() starts a message when none shows; the timer or a caller ends it through hideCurrent(),
 * which starts the next. The host filters the window's events to follow its size, and registers as
 * a widget scope so that the free functions below can find it from a widget.
 */
#include "core/ui/snack_bar_host.h"

#include "core/async/microtask.h"
#include "core/async/timer_factory.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/ui/themed_text.h"
#include "core/util/widget_scope.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// How long one snack bar shows.
constexpr std::chrono::milliseconds kShowFor{4000};
// Margin between the bar and the window's edges.
constexpr int kMargin = 16;
// Widest a bar gets on a wide window.
constexpr int kMaxWidth = 560;
// Padding inside the bar.
constexpr QMargins kPadding{16, 14, 16, 14};

} // namespace

SnackBarHost::SnackBarHost(QWidget* window) : SnackBarHost(window, sharedQtTimers()) {}

SnackBarHost::SnackBarHost(QWidget* window, TimerFactory& timers)
    : QWidget(window), m_window(window), m_timers(timers),
      m_text(new ThemedText(QString(), AppTheme::light().snackBarContentStyle(), PaletteRole::surface)) {
    setObjectName(QStringLiteral("snackBar"));
    m_text->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding);
    layout->addWidget(m_text);
    registerWidgetScope(window, this);
    window->installEventFilter(this);
    hide();
}

SnackBarHost::~SnackBarHost() {
    m_hideTimer.reset();
    unregisterWidgetScope(this);
}

SnackBarHost* SnackBarHost::find(const QWidget* widget) {
    return findWidgetScope<SnackBarHost>(widget);
}

void SnackBarHost::enqueue(const QString& text, Tone tone) {
    m_waiting.enqueue({text, tone});
    if (!m_showing) {
        showNext();
    }
}

void SnackBarHost::hideCurrent() {
    if (!m_showing) {
        return;
    }
    // A message can end early, as in showToast(); its timer must stop then, or it would cut the
    // next message short.
    if (m_hideTimer) {
        m_hideTimer->cancel();
    }
    m_showing = false;
    // Resets the tone as well, so currentTone() reads normal while nothing shows.
    m_current = {};
    hide();
    if (!m_waiting.isEmpty()) {
        showNext();
    }
}

QString SnackBarHost::currentText() const {
    return m_showing ? m_current.text : QString();
}

void SnackBarHost::showNext() {
    // Needs a waiting message: enqueue() has just added one, and hideCurrent() checks for one.
    m_current = m_waiting.dequeue();
    m_showing = true;
    m_text->setText(m_current.text);
    setAccessibleName(m_current.text);
    // Comes after the text is set, because place() measures the height of the wrapped text.
    place();
    show();
    raise();
    update();
    // The timer's call hides on a later turn: replacing the timer from inside its own
    // call would destroy it while it runs.
    m_hideTimer = m_timers.start(kShowFor, [self = QPointer<SnackBarHost>(this)] {
        // The host can go before the timer fires or before the microtask runs; the QPointer is
        // null then and the call does nothing.
        postMicrotask([self] {
            if (self) {
                self->hideCurrent();
            }
        });
    });
}

void SnackBarHost::place() {
    if (!m_window) {
        return;
    }
    // A window of 400 px gives a bar of 400 - 32 = 368 px; from 592 px on it stays at 560 px and
    // is centred.
    const int width = std::min(kMaxWidth, m_window->width() - 2 * kMargin);
    // In a very narrow window the subtraction falls to zero or below, so the text is measured at 1
    // px or more.
    const int textWidth = std::max(1, width - kPadding.left() - kPadding.right());
    const int height = m_text->heightForWidth(textWidth) + kPadding.top() + kPadding.bottom();
    setGeometry((m_window->width() - width) / 2, m_window->height() - kMargin - height, width, height);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    // A hidden bar needs no move, since showNext() places it anew.
    if (watched == m_window && event->type() == QEvent::Resize && m_showing) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kSnackBarRadius, kSnackBarRadius);
    painter.fillPath(shape, m_current.tone == Tone::error ? palette.danger : palette.textPrimary);
}

void showSnackText(const QPointer<QWidget>& screen, const QString& text) {
    if (!screen) {
        return;
    }
    if (SnackBarHost* host = SnackBarHost::find(screen)) {
        host->enqueue(text);
    }
}

void showToast(const QPointer<QWidget>& context, const QString& text, bool error) {
    if (!context) {
        return;
    }
    if (SnackBarHost* host = SnackBarHost::find(context)) {
        // When nothing waits, hiding first leaves the host idle, so enqueue() shows the text at
        // once instead of queuing it.
        host->hideCurrent();
        host->enqueue(text, error ? SnackBarHost::Tone::error : SnackBarHost::Tone::normal);
    }
}

} // namespace ravolin
