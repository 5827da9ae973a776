/*
 * Combines three inputs (enabled, busy, countdown) into what a form's main button shows and
 * whether it reacts. Each setter stores its value and calls refresh(), which derives the enabled
 * state, the spinner and the accessible name together; painting then reads the same fields. Busy
 * wins over a countdown, and a countdown wins over the label.
 */
#include "core/ui/primary_action_button.h"

#include "core/l10n/localizations_scope.h"
#include "core/ui/progress_spinner.h"

#include <QEvent>

namespace ravolin {

namespace {

// Side of the busy indicator.
constexpr int kSpinnerSide = 20;

} // namespace

PrimaryActionButton::PrimaryActionButton(const QString& label, std::function<void()> action, const QString& key,
                                         std::optional<AppIcon> icon, QWidget* parent)
    : AuthButton(AuthButtonKind::filled, key, parent), m_action(std::move(action)), m_spinner(new ProgressSpinner(this, kSpinnerSide)), m_icon(icon) {
    m_spinner->setObjectName(QStringLiteral("busyIndicator"));
    m_spinner->hide();
    setLabel(label);
    setTrailingIcon(icon);
    setOnPressed([this] {
        // Checked again at the press itself. The action runs from a copy, so that the callable
        // outlives the call even if the action destroys the button.
        if (canPress() && m_action) {
            const auto action = m_action;
            action();
        }
    });
    refresh();
}

void PrimaryActionButton::setBusy(bool busy) {
    if (busy != m_busy) {
        m_busy = busy;
        refresh();
    }
}

void PrimaryActionButton::setCountdown(int seconds) {
    // An unchanged number costs no repaint. Nothing here counts down: the caller passes each new
    // value, and at 0 or below the button can be pressed again.
    if (seconds != m_countdown) {
        m_countdown = seconds;
        refresh();
    }
}

void PrimaryActionButton::setActionEnabled(bool enabled) {
    if (enabled != m_enabled) {
        m_enabled = enabled;
        refresh();
    }
}

QString PrimaryActionButton::countdownText(const QWidget* context, int seconds) {
    return localizedText(context, QStringLiteral("Try again in %1 s").arg(seconds),
                         QStringLiteral("%1 секундын дараа оролдоно уу").arg(seconds));
}

QString PrimaryActionButton::shownText() const {
    // Empty while busy, because the spinner takes the place of the text.
    if (m_busy) {
        return QString();
    }
    if (m_countdown >= 1) {
        return countdownText(this, m_countdown);
    }
    return label();
}

void PrimaryActionButton::refresh() {
    setEnabled(canPress());
    m_spinner->setVisible(m_busy);
    m_spinner->setColor(contentColor());
    if (m_busy) {
        m_spinner->setAccessibleName(localizedText(this, QStringLiteral("Loading"), QStringLiteral("Ачаалж байна")));
        setAccessibleName(m_spinner->accessibleName());
    } else if (LocalizationsScope::find(this)) {
        // Without a localizations scope the name stays as it was; event() calls refresh() again
        // when the texts are needed.
        setAccessibleName(shownText());
    }
    update();
}

bool PrimaryActionButton::event(QEvent* event) {
    // Refreshed before the base class sees the event, so that the spoken name follows the texts in
    // force.
    if (needsTexts(this, event)) {
        refresh();
    }
    return AuthButton::event(event);
}

void PrimaryActionButton::resizeEvent(QResizeEvent* event) {
    AuthButton::resizeEvent(event);
    // The spinner is in no layout and must be centred by hand: in a button of 200 by 48 px it goes
    // to (90, 14).
    m_spinner->move((width() - kSpinnerSide) / 2, (height() - kSpinnerSide) / 2);
}

void PrimaryActionButton::paintContent(QPainter& painter, const QRectF& box, const QColor& color) {
    if (m_busy) {
        // The spinner is a child widget and paints itself.
        return;
    }
    if (m_countdown >= 1) {
        // Same order of cases as in shownText(), which the accessible name uses; change both
        // together. The icon is left out during a countdown.
        paintLabelRow(painter, box, color, countdownText(this, m_countdown), std::nullopt, std::nullopt);
        return;
    }
    paintLabelRow(painter, box, color, label(), std::nullopt, m_icon);
}

} // namespace ravolin
