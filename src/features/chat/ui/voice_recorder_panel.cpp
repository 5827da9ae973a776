/*
 * Builds the whole row once, then shows each stage of a recording by switching the visibility and
 * contents of its widgets. The controller's changed signal and language or palette events all lead
 * to refresh, which reads the state, elapsed time and levels afresh instead of tracking what
 * changed. In the other direction there is just the delete button, which calls cancel. The
 * controller is held weakly: once it is gone, refresh shows the idle state with zero elapsed time.
 */
#include "features/chat/ui/voice_recorder_panel.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/app_icon.h"
#include "core/ui/tap_target.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/voice_texts.h"
#include "features/chat/ui/voice_waveform.h"
#include "features/media/voice/voice_labels.h"
#include "features/media/voice/voice_levels.h"
#include "features/media/voice/voice_recorder_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace ravolin {

namespace {

using namespace std::chrono;

constexpr int kDotSize = 12;
constexpr int kDeleteIconSize = 24;
constexpr int kLockIconSize = 18;
const TextStyle kElapsedText{14, QFont::DemiBold};
const TextStyle kHintText{13, QFont::Medium};

// The outlined bin that deletes the recording.
class DeleteButton final : public TapTarget {
public:
    explicit DeleteButton(QWidget* parent) : TapTarget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Centres the 24 px icon in the 48 px tap area, 12 px from each edge.
        const QRectF icon((width() - kDeleteIconSize) / 2.0, (height() - kDeleteIconSize) / 2.0, kDeleteIconSize,
                          kDeleteIconSize);
        paintAppIcon(painter, AppIcon::deleteOutline, icon, AppPalette::of(this).textSecondary);
    }
};

} // namespace

// Holds a plain flag with no setter, so whoever changes recording must also call update().
class VoiceRecorderPanel::Dot final : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(kDotSize, kDotSize); }

    bool recording = true;

protected:
    void paintEvent(QPaintEvent*) override {
        // Colours are looked up at each paint, so a theme change needs no more than a repaint
        // here.
        const AppTheme& theme = AppTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(recording ? theme.colorScheme().error : AppPalette::of(this).textSecondary);
        painter.drawEllipse(QRectF(rect()));
    }
};

VoiceRecorderPanel::VoiceRecorderPanel(VoiceRecorderController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("voiceRecording"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_leadingSpace = new QWidget(this);
    // Stands in for the hidden delete button while a recording is held, so that the dot does not
    // touch the row's left edge.
    m_leadingSpace->setFixedSize(12, kHeight);
    row->addWidget(m_leadingSpace);
    m_delete = new DeleteButton(this);
    m_delete->setObjectName(QStringLiteral("voiceDelete"));
    m_delete->setOnTap([this] {
        // The tap can come after the controller is destroyed, hence the check at tap time.
        if (m_controller) {
            detach(m_controller->cancel(), QStringLiteral("voice: recording not deleted"));
        }
    });
    row->addWidget(m_delete);
    m_dot = new Dot(this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    m_elapsed = new ThemedText(QString(), kElapsedText, PaletteRole::textPrimary, this);
    m_elapsed->setObjectName(QStringLiteral("voiceElapsed"));
    row->addWidget(m_elapsed);
    row->addSpacing(12);
    m_slideHint = new ThemedText(QString(), kHintText, PaletteRole::textSecondary, this);
    m_slideHint->setObjectName(QStringLiteral("voiceSlideHint"));
    m_slideHint->setAlignment(Qt::AlignCenter);
    // Ignored drops the text's own width from the layout, so a long translation cannot force the
    // row wider.
    m_slideHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_slideHint, 1);
    m_waveform = new VoiceWaveform(this);
    // Has the same stretch as the slide hint, but refresh shows one of the two at a time and a
    // hidden widget takes no room, so the visible one fills the middle.
    row->addWidget(m_waveform, 1);
    m_lockHint = new AppIconView(AppIcon::lock, kLockIconSize, PaletteRole::textSecondary, this);
    m_lockHint->setObjectName(QStringLiteral("voiceLockHint"));
    row->addWidget(m_lockHint, 0, Qt::AlignVCenter);

    if (controller) {
        connect(controller, &VoiceRecorderController::changed, this, &VoiceRecorderPanel::refresh);
    }
    // Comes last because refresh uses every child without a null check.
    refresh();
}

bool VoiceRecorderPanel::isDotRecording() const {
    return m_dot->recording;
}

bool VoiceRecorderPanel::event(QEvent* event) {
    // The waveform stores the colours it is given, so a palette change has to hand them over again
    // through refresh.
    if (needsTexts(this, event) || event->type() == QEvent::PaletteChange) {
        refresh();
    }
    return QWidget::event(event);
}

void VoiceRecorderPanel::refresh() {
    const VoiceRecordState state = m_controller ? m_controller->state() : VoiceRecordState::idle;
    const bool holding = state == VoiceRecordState::holding;
    const bool stopped = state == VoiceRecordState::stopped;
    const LocalizationsScope* scope = LocalizationsScope::find(this);
    // Falls back to English when no localization scope is found for the panel.
    const VoiceTexts texts = scope ? VoiceTexts::of(scope->texts()) : VoiceTexts::of(AppLocalizationsEn());

    m_leadingSpace->setVisible(holding);
    m_delete->setVisible(!holding);
    m_delete->setAccessibleName(texts.deleteRecording);
    // Muted only once stopped; held, hands-free and idle all take the recording colour.
    m_dot->recording = !stopped;
    m_dot->update();
    const milliseconds elapsed = m_controller ? m_controller->elapsed() : milliseconds(0);
    // The cast cuts off the fraction, so 1999 ms still counts as 1 second.
    m_elapsed->setText(formatVoiceClock(duration_cast<seconds>(elapsed).count()));
    m_slideHint->setVisible(holding);
    m_slideHint->setText(texts.slideToCancel);
    m_lockHint->setVisible(holding);
    m_lockHint->setAccessibleName(texts.lockHint);
    m_waveform->setVisible(!holding);
    // While held the waveform is hidden, so its levels are left alone until it is shown.
    if (!holding && m_controller) {
        const QByteArray& levels = m_controller->levels();
        // Stopped, the whole recording is turned into bars; live, only the tail is shown. With 100
        // readings those are the ones from index 52 on, and with fewer than 48 right() gives them
        // all.
        m_waveform->setLevels(stopped ? voiceWaveformBars(levels) : levels.right(kLiveLevels));
        // There is no playback position here: full progress and one colour for both parts draw a
        // uniform strip.
        m_waveform->setProgress(1);
        const QColor primary = AppTheme::of(this).colorScheme().primary;
        m_waveform->setColors(primary, primary);
    }
}

} // namespace ravolin
