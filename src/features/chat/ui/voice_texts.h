#pragma once

#include "features/media/voice/voice_enums.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace ravolin {

class AppLocalizations;

// The words of voice recording and playback in the active language.
struct VoiceTexts {
    QString recordButton;
    QString deleteRecording;
    QString slideToCancel;
    QString lockHint;
    QString voiceMessage;
    QString loading;
    QString playFailed;
    QString pause;
    QString play;
    QString playbackSpeed;

    static VoiceTexts of(const AppLocalizations& texts);
};

// What the user is told when a recording is not sent.
QString voiceProblemText(const AppLocalizations& texts, VoiceProblem problem);

// Shows voiceProblemText in a snack bar of screen for 4 s, while the screen is there.
void showVoiceHint(const QPointer<QWidget>& screen, VoiceProblem problem);

} // namespace ravolin
