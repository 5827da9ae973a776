#pragma once

#include "features/media/voice/voice_enums.h"

#include <QString>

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

} // namespace ravolin
