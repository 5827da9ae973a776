/*
 * Shows one voice message and hands its taps and seeks to the given actions, without any playback
 * logic of its own. The setters store colours, state and actions, and applyState then writes all
 * of them to the parts. An event that calls for new texts takes the same path, so the parts follow
 * the stored values whatever caused the update. The buttons paint themselves and ask for a repaint
 * when their face or their tap action changes.
 */
#include "features/chat/ui/voice_message_bubble.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/themed_text.h"
#include "features/chat/records/waveform.h"
#include "features/chat/ui/voice_texts.h"
#include "features/chat/ui/voice_waveform.h"
#include "features/media/voice/voice_labels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// The play, pause and error icons.
constexpr int kIconSize = 36;
// The loading ring inside its 48 px box.
constexpr int kRingPadding = 14;
// Between the button and the waveform.
constexpr int kGap = 4;
// The time and the speed label.
const TextStyle kSmallText{11, QFont::Medium};
const TextStyle kSpeedText{11, QFont::ExtraBold};

} // namespace

VoicePartButton::VoicePartButton(QWidget* parent) : TapTarget(parent) {
    setFixedSize(48, 48);
}

// applyState calls this on each pass, so an unchanged face returns early and costs no repaint.
void VoicePartButton::setFace(Face face, const QColor& color, const QString& text) {
    if (face == m_face && color == m_color && text == m_text) {
        return;
    }
    m_face = face;
    m_color = color;
    m_text = text;
    update();
}

// The opacity in paintEvent depends on whether there is an action, so gaining or losing one needs
// a repaint even when the face stays the same.
void VoicePartButton::tapActionChanged() {
    update();
}

void VoicePartButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without an action the face is dimmed, as for a message still on its way, whose view passes
    // empty actions.
    if (!hasTapAction()) {
        painter.setOpacity(0.4);
    }
    if (m_face == Face::text) {
        painter.setFont(kSpeedText.font());
        painter.setPen(m_color);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
        return;
    }
    // Centres the icon: (48 - 36) / 2 leaves 6 px on each side.
    const QRectF icon(QPointF((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0), QSizeF(kIconSize, kIconSize));
    switch (m_face) {
    case Face::play: paintAppIcon(painter, AppIcon::playFilled, icon, m_color); break;
    case Face::pause: paintAppIcon(painter, AppIcon::pauseFilled, icon, m_color); break;
    case Face::error: paintAppIcon(painter, AppIcon::errorOutline, icon, m_color); break;
    // Text has already been painted and returned above; the case only completes the switch.
    case Face::text: break;
    }
}

VoiceMessageBubble::VoiceMessageBubble(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The loading box and the play button have the same 48 px size, and applyState shows one or
    // the other, so the waveform does not shift when loading starts or ends.
    m_loadingBox = new QWidget(this);
    m_loadingBox->setFixedSize(48, 48);
    auto* ringLayout = new QHBoxLayout(m_loadingBox);
    ringLayout->setContentsMargins(kRingPadding, kRingPadding, kRingPadding, kRingPadding);
    // 48 - 2 * 14 gives a ring of 20 px, which exactly fills the space within the margins.
    m_loading = new ProgressSpinner(m_loadingBox, 48 - 2 * kRingPadding);
    ringLayout->addWidget(m_loading);
    row->addWidget(m_loadingBox);
    m_play = new VoicePartButton(this);
    row->addWidget(m_play);
    row->addSpacing(kGap);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This stretch and the one after the time share the spare height, which centres the waveform
    // and time together.
    column->addStretch(1);
    m_waveform = new VoiceWaveform(this);
    column->addWidget(m_waveform);
    m_time = new ThemedText(QString(), kSmallText, PaletteRole::textSecondary, this);
    column->addWidget(m_time);
    column->addStretch(1);
    // The column takes what the fixed parts leave: 240 - 48 - 4 - 48 = 140 px.
    row->addLayout(column, 1);

    // The slot stays when there is no speed to show, so that the waveform keeps its width.
    auto* speedBox = new QWidget(this);
    speedBox->setFixedSize(48, 48);
    m_speed = new VoicePartButton(speedBox);
    row->addWidget(speedBox);
    // Needs all the parts to exist. It gives them names and texts from the default state before
    // the first setState.
    applyState();
}

void VoiceMessageBubble::setColors(const VoiceBubbleColors& colors) {
    if (colors == m_colors) {
        return;
    }
    m_colors = colors;
    applyState();
}

// Applies on each call without comparing, since the actions are std::function values, which have
// no equality between them.
void VoiceMessageBubble::setState(const VoiceBubbleState& state, VoiceBubbleActions actions) {
    m_state = state;
    m_actions = std::move(actions);
    applyState();
}

// The event goes on to QWidget in either case, so the normal handling is kept.
bool VoiceMessageBubble::event(QEvent* event) {
    if (needsTexts(this, event)) {
        applyState();
    }
    return QWidget::event(event);
}

void VoiceMessageBubble::applyState() {
    const LocalizationsScope* scope = LocalizationsScope::find(this);
    // Without a scope around the widget the texts are the English ones, so the accessible names
    // are still filled.
    const VoiceTexts texts = scope ? VoiceTexts::of(scope->texts()) : VoiceTexts::of(AppLocalizationsEn());
    const QString id = m_state.id;
    setAccessibleName(texts.voiceMessage);

    m_loadingBox->setVisible(m_state.loading);
    m_loadingBox->setObjectName(QStringLiteral("voiceLoading-") + id);
    m_loadingBox->setAccessibleName(texts.loading);
    m_loading->setColor(m_colors.accent);
    // Loading takes precedence over the failed and playing flags, because it hides the button. The
    // face is still set below, so it is right as soon as the button returns.
    m_play->setVisible(!m_state.loading);
    m_play->setObjectName(QStringLiteral("voicePlay-") + id);
    // The same action serves all three faces, so a tap on the error icon also calls toggle.
    m_play->setOnTap(m_actions.toggle);
    // Failed is tested before playing, so a state with both flags shows the error.
    if (m_state.failed) {
        m_play->setFace(VoicePartButton::Face::error, m_colors.alert);
        m_play->setAccessibleName(texts.playFailed);
    } else if (m_state.playing) {
        m_play->setFace(VoicePartButton::Face::pause, m_colors.accent);
        m_play->setAccessibleName(texts.pause);
    } else {
        m_play->setFace(VoicePartButton::Face::play, m_colors.accent);
        m_play->setAccessibleName(texts.play);
    }

    m_waveform->setObjectName(QStringLiteral("voiceWave-") + id);
    // Without a waveform the bars get kWaveformLength zero levels.
    m_waveform->setLevels(m_state.waveform.value_or(QByteArray(kWaveformLength, '\0')));
    m_waveform->setProgress(m_state.progress);
    m_waveform->setColors(m_colors.text, m_colors.faded);
    m_waveform->setSeekAction(m_actions.seek);

    m_time->setObjectName(QStringLiteral("voiceTime-") + id);
    m_time->setColorOverride(m_colors.secondary);
    // The position wins over the length: 9000 ms long with no position shows 9000 ms, and with a
    // position of 2500 it shows 2500 ms.
    m_time->setText(voiceTimeText(m_state.positionMs.value_or(m_state.durationMs)));

    m_speed->setObjectName(QStringLiteral("voiceSpeed-") + id);
    m_speed->setAccessibleName(texts.playbackSpeed);
    m_speed->setFace(VoicePartButton::Face::text, m_colors.text, m_state.speed ? speedLabel(*m_state.speed) : QString());
    m_speed->setOnTap(m_actions.cycleSpeed);
    // Hides only the button; the box around it stays in the row.
    m_speed->setVisible(m_state.speed.has_value());
}

} // namespace ravolin
