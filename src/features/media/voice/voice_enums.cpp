/*
 * Gives the recording states and problems fixed text names, spelled out case by case, so that
 * renaming an enumerator leaves its text as it was.
 */
#include "features/media/voice/voice_enums.h"

namespace ravolin {

QString toString(VoiceRecordState value) {
    switch (value) {
    case VoiceRecordState::idle: return QStringLiteral("VoiceRecordState.idle");
    case VoiceRecordState::starting: return QStringLiteral("VoiceRecordState.starting");
    case VoiceRecordState::holding: return QStringLiteral("VoiceRecordState.holding");
    case VoiceRecordState::locked: return QStringLiteral("VoiceRecordState.locked");
    // The last value leaves the switch for the return below, so that a number outside the enum
    // gets a string too. Without a default case, compilers can warn about an enumerator that has
    // none.
    case VoiceRecordState::stopped: break;
    }
    return QStringLiteral("VoiceRecordState.stopped");
}

QString toString(VoiceProblem value) {
    switch (value) {
    case VoiceProblem::denied: return QStringLiteral("VoiceProblem.denied");
    case VoiceProblem::tooShort: return QStringLiteral("VoiceProblem.tooShort");
    case VoiceProblem::lockedTooShort: return QStringLiteral("VoiceProblem.lockedTooShort");
    case VoiceProblem::tooBig: return QStringLiteral("VoiceProblem.tooBig");
    case VoiceProblem::failed: break;
    }
    return QStringLiteral("VoiceProblem.failed");
}

} // namespace ravolin
