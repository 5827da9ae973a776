/*
 * Draws the levels of a voice message and turns clicks, arrow keys and assistive actions into
 * calls of the seek action. Seeking does not move the strip by itself: the action receives a
 * fraction, and the new place shows only when setProgress is called. Keys and assistive actions
 * share step, while a click computes its own fraction. The accessible object keeps no state and
 * asks the widget each time.
 */
#include "features/chat/ui/voice_waveform.h"

#include "features/media/voice/voice_labels.h"
#include "features/media/voice/voice_waveform_painter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace ravolin {

namespace {

// The waveform as assistive technologies see it: a slider whose value is a percentage.
class VoiceWaveformAccessible final : public QAccessibleWidget {
public:
    explicit VoiceWaveformAccessible(VoiceWaveform* waveform) : QAccessibleWidget(waveform, QAccessible::Slider) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return waveform()->valueText();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // A waveform without a seek action is reported as a disabled slider, matching the empty
        // action list below.
        state.disabled = !waveform()->isSeekable();
        return state;
    }
    QStringList actionNames() const override {
        if (!waveform()->isSeekable()) {
            return {};
        }
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::increaseAction()) {
            waveform()->step(1);
        } else if (name == QAccessibleActionInterface::decreaseAction()) {
            waveform()->step(-1);
        }
    }

private:
    // The cast holds because the constructor accepts nothing but a VoiceWaveform.
    VoiceWaveform* waveform() const { return static_cast<VoiceWaveform*>(widget()); }
};

QAccessibleInterface* accessibleWaveform(const QString& className, QObject* object) {
    // The name must match the class with its namespace, so renaming either means changing this
    // string. It is also what justifies the cast; for other objects the null result lets Qt go on
    // to other factories.
    if (className == QLatin1StringView("ravolin::VoiceWaveform") && object && object->isWidgetType()) {
        return new VoiceWaveformAccessible(static_cast<VoiceWaveform*>(object));
    }
    return nullptr;
}

} // namespace

VoiceWaveform::VoiceWaveform(QWidget* parent) : QWidget(parent) {
    // A function-local static runs its initializer once, so the factory is installed with the
    // first waveform and not again for each one.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleWaveform);
        return true;
    }();
    (void)installed;
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void VoiceWaveform::setLevels(const QByteArray& levels) {
    // Compares buffer address and size, not contents, which stays cheap for long recordings; equal
    // bytes in another buffer count as a change. The shared copy in m_levels keeps its buffer
    // alive, so new data cannot turn up at the same address.
    if (levels.constData() == m_levels.constData() && levels.size() == m_levels.size()) {
        return;
    }
    m_levels = levels;
    update();
}

void VoiceWaveform::setProgress(double progress) {
    if (progress == m_progress) {
        return;
    }
    m_progress = progress;
    update();
}

void VoiceWaveform::setColors(const QColor& played, const QColor& unplayed) {
    if (played == m_played && unplayed == m_unplayed) {
        return;
    }
    m_played = played;
    m_unplayed = unplayed;
    update();
}

void VoiceWaveform::setSeekAction(std::function<void(double)> seek) {
    m_seek = std::move(seek);
    // Without a seek action the strip also leaves the tab order.
    setFocusPolicy(m_seek ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_seek ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString VoiceWaveform::valueText() const {
    return percentLabel(m_progress);
}

QString VoiceWaveform::increasedValueText() const {
    return percentLabel(m_progress + kStep);
}

QString VoiceWaveform::decreasedValueText() const {
    return percentLabel(m_progress - kStep);
}

void VoiceWaveform::step(int direction) {
    if (m_seek) {
        // Clamped at both ends: a step on from 0.95 seeks to 1.0, a step back from 0.05 to 0.0.
        m_seek(std::clamp(m_progress + direction * kStep, 0.0, 1.0));
    }
}

void VoiceWaveform::paintEvent(QPaintEvent*) {
    ++m_paints;
    QPainter painter(this);
    paintVoiceWaveform(painter, m_levels, size(), m_progress, m_played, m_unplayed);
}

void VoiceWaveform::mousePressEvent(QMouseEvent* event) {
    // The width check guards the division below.
    if (!m_seek || event->button() != Qt::LeftButton || width() <= 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The fraction runs from the left edge: x = 60 in a strip 240 wide seeks to 0.25.
    m_seek(event->position().x() / width());
}

void VoiceWaveform::keyPressEvent(QKeyEvent* event) {
    if (m_seek && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)) {
        step(1);
    } else if (m_seek && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)) {
        step(-1);
    } else {
        // Other keys, and the arrows when there is nothing to seek, go to the base class so that a
        // parent can use them.
        QWidget::keyPressEvent(event);
    }
}

} // namespace ravolin
