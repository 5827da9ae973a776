/*
 * Turns mouse and key input into calls on the recorder controller and draws a microphone square
 * that follows the controller's state. Input does not touch the look directly: the controller's
 * changed signal leads to onControllerChanged, which animates m_highlight, and paintEvent derives
 * size and colours from that one number. m_pointer marks a press in progress. A release or a
 * cancellation clears it before telling the controller, so one press gets at most one ending.
 */
#include "features/chat/ui/voice_recorder_button.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/ui/app_icon.h"
#include "core/theme/color_math.h"
#include "features/chat/ui/voice_texts.h"
#include "features/media/voice/voice_recorder_controller.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace ravolin {

namespace {

// The rounded square at rest and while held, and the microphone in it.
constexpr qreal kRestSide = 41;
// Must stay within the fixed 48 px widget: at 46 there is 1 px left on each side.
constexpr qreal kHeldSide = 46;
constexpr qreal kRestIcon = 21;
constexpr qreal kHeldIcon = 26;
constexpr qreal kCornerRadius = 13;

// Linear blend from a (t = 0) to b (t = 1): between(41, 46, 0.5) is 43.5.
qreal between(qreal a, qreal b, double t) {
    return a + (b - a) * t;
}

} // namespace

VoiceRecorderButton::VoiceRecorderButton(VoiceRecorderController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("voiceRecord"));
    setFixedSize(48, 48);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toDouble();
        update();
    });
    if (controller) {
        connect(controller, &VoiceRecorderController::changed, this, &VoiceRecorderButton::onControllerChanged);
    }
    // Picks up a recording already held when the button is made; at rest the target equals
    // m_highlight and nothing starts.
    onControllerChanged();
}

bool VoiceRecorderButton::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

void VoiceRecorderButton::onControllerChanged() {
    const double target = m_controller && m_controller->state() == VoiceRecordState::holding ? 1.0 : 0.0;
    // While an animation runs, the target is compared with where it is heading, not with the
    // passing value. At 0.4 on the way to 1, another changed signal while still holding compares 1
    // with 1 and does not restart it.
    const double aimedAt = isAnimating() ? m_animation->endValue().toDouble() : m_highlight;
    if (target == aimedAt) {
        return;
    }
    m_animation->stop();
    // Starting from the present value avoids a jump: let go at 0.4, the square shrinks from 0.4 to
    // 0.
    m_animation->setStartValue(m_highlight);
    m_animation->setEndValue(target);
    m_animation->start();
}

bool VoiceRecorderButton::event(QEvent* event) {
    if (needsTexts(this, event)) {
        setAccessibleName(VoiceTexts::of(appLocalizationsOf(this)).recordButton);
    }
    // The window went to the back while the button was held: the press is lost.
    if (event->type() == QEvent::WindowDeactivate) {
        cancelPointer();
    }
    // The base class still has to see the event, since it is what calls the mouse, key, paint and
    // hide handlers below.
    return QWidget::event(event);
}

void VoiceRecorderButton::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    const QColor fill = lerpColor(palette.button, palette.accentStrong, m_highlight);
    const QColor icon = lerpColor(palette.onButton, palette.onAccent, m_highlight);
    const qreal side = between(kRestSide, kHeldSide, m_highlight);
    const qreal iconSide = between(kRestIcon, kHeldIcon, m_highlight);
    const QPointF centre = QRectF(rect()).center();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), kCornerRadius, kCornerRadius);
    painter.fillPath(square, fill);
    paintAppIcon(painter, AppIcon::microphone,
                   QRectF(centre.x() - iconSide / 2, centre.y() - iconSide / 2, iconSide, iconSide), icon);
}

void VoiceRecorderButton::mousePressEvent(QMouseEvent* event) {
    // One pointer at a time, and only the primary button records.
    if (m_pointer || !m_controller || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Set before start is called, so that a move, release or hide that follows finds the press in
    // progress.
    m_pointer = event->button();
    m_downAt = event->globalPosition();
    detach(m_controller->start(), QStringLiteral("voice: recording not started"));
}

void VoiceRecorderButton::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pointer || !m_downAt || !m_controller || !(event->buttons() & *m_pointer)) {
        return;
    }
    // Global positions keep the offset independent of the widget's own place. Left and up are
    // negative: from (500, 700) to (440, 690) gives (-60, -10).
    const QPointF offset = event->globalPosition() - *m_downAt;
    m_controller->drag(offset.x(), offset.y());
}

void VoiceRecorderButton::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go of another button while the recording one is down does not end the press.
    if (!m_pointer || event->button() != *m_pointer) {
        return;
    }
    // Cleared first, so that a hide while the controller reacts finds no press left to cancel.
    m_pointer.reset();
    m_downAt.reset();
    if (m_controller) {
        detach(m_controller->release(), QStringLiteral("voice: recording not finished"));
    }
}

void VoiceRecorderButton::keyPressEvent(QKeyEvent* event) {
    const bool activates = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Auto-repeat is left out so that a key kept down starts one recording only.
    if (!activates || event->isAutoRepeat() || !m_controller) {
        QWidget::keyPressEvent(event);
        return;
    }
    // m_pointer stays empty here, so neither a mouse release nor cancelPointer ends a recording
    // started by key.
    detach(m_controller->start(true), QStringLiteral("voice: recording not started"));
}

// Reached from both window deactivation and hiding; whichever comes second finds m_pointer empty
// and does nothing.
void VoiceRecorderButton::cancelPointer() {
    if (!m_pointer) {
        return;
    }
    m_pointer.reset();
    m_downAt.reset();
    if (m_controller) {
        detach(m_controller->pointerCancelled(), QStringLiteral("voice: recording not cancelled"));
    }
}

void VoiceRecorderButton::hideEvent(QHideEvent* event) {
    // The press can no longer end on this button: as a cancelled pointer.
    cancelPointer();
    QWidget::hideEvent(event);
}

} // namespace ravolin
