#pragma once

#include <QString>

namespace ravolin {

// Where a voice recording stands: idle, the press waiting for the recorder, recording
// under a held press, recording hands-free, or stopped by the app leaving the screen and
// waiting to be sent or deleted.
enum class VoiceRecordState { idle, starting, holding, locked, stopped };

// Why a recording was not sent.
enum class VoiceProblem {
    // The microphone is refused or missing.
    denied,
    // A press that ended before the recording started, or a held recording under 1 s.
    tooShort,
    // A hands-free recording under 1 s.
    lockedTooShort,
    // A file over 2 MiB.
    tooBig,
    // Nothing usable was recorded.
    failed,
};

// "VoiceRecordState." / "VoiceProblem." followed by the value's name.
QString toString(VoiceRecordState value);
QString toString(VoiceProblem value);

} // namespace ravolin
