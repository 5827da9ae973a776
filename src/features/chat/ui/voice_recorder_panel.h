#pragma once

#include <QPointer>
#include <QWidget>

namespace ravolin {

class AppIconView;
class TapTarget;
class ThemedText;
class VoiceRecorderController;
class VoiceWaveform;

// The row that takes the place of the composer's field while a recording is held,
// hands-free or stopped (key "voiceRecording"): Delete (not while held), a red dot, the
// elapsed time, then the slide-to-cancel hint and a padlock while held, or the live
// waveform while hands-free, or the whole recording's waveform once stopped.
class VoiceRecorderPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    // The live waveform shows this many of the latest readings.
    static constexpr int kLiveLevels = 48;

    explicit VoiceRecorderPanel(VoiceRecorderController* controller, QWidget* parent = nullptr);

    TapTarget* deleteButton() const { return m_delete; }
    ThemedText* elapsedLabel() const { return m_elapsed; }
    ThemedText* slideHint() const { return m_slideHint; }
    VoiceWaveform* waveform() const { return m_waveform; }
    AppIconView* lockHint() const { return m_lockHint; }
    // Whether the dot shows the recording colour (else the muted one of a stopped recording).
    bool isDotRecording() const;

protected:
    bool event(QEvent* event) override;

private:
    class Dot;

    void refresh();

    QPointer<VoiceRecorderController> m_controller;
    QWidget* m_leadingSpace;
    TapTarget* m_delete;
    Dot* m_dot;
    ThemedText* m_elapsed;
    ThemedText* m_slideHint;
    VoiceWaveform* m_waveform;
    AppIconView* m_lockHint;
};

} // namespace ravolin
