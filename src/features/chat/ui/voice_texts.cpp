/*
 * Supplies the wording of voice recording and playback by a two-way choice: Mongolian when
 * isMongolian says so, English for everything else. VoiceTexts::of returns a complete set by
 * value, so a caller that keeps one must ask again after a language change. voiceProblemText picks
 * the sentence for one failed recording, and showVoiceHint passes it to the snack bar.
 */
#include "features/chat/ui/voice_texts.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/localizations_scope.h"
#include "core/ui/snack_bar_host.h"

namespace ravolin {

VoiceTexts VoiceTexts::of(const AppLocalizations& texts) {
    if (isMongolian(texts)) {
        // Designated initializers must follow the order of the struct's fields. A field left out
        // compiles as an empty string, so a new text has to be added in both languages.
        return VoiceTexts{
            .recordButton = QStringLiteral("Дуут мессеж бичих"),
            .deleteRecording = QStringLiteral("Устгах"),
            .slideToCancel = QStringLiteral("‹ Зүүн тийш гүйлгэж цуцлах"),
            .lockHint = QStringLiteral("Дээш гүйлгэвэл гараа авч бичсээр байна"),
            .voiceMessage = QStringLiteral("Дуут мессеж"),
            .loading = QStringLiteral("Дуут мессежийг ачаалж байна"),
            .playFailed = QStringLiteral("Дуут мессеж тоглогдсонгүй. Дахин оролдох бол дарна уу"),
            .pause = QStringLiteral("Түр зогсоох"),
            .play = QStringLiteral("Тоглуулах"),
            .playbackSpeed = QStringLiteral("Тоглуулах хурд"),
        };
    }
    return VoiceTexts{
        .recordButton = QStringLiteral("Record a voice message"),
        .deleteRecording = QStringLiteral("Delete"),
        .slideToCancel = QStringLiteral("‹ Slide left to cancel"),
        .lockHint = QStringLiteral("Slide up to keep recording hands-free"),
        .voiceMessage = QStringLiteral("Voice message"),
        .loading = QStringLiteral("Loading the voice message"),
        .playFailed = QStringLiteral("The voice message did not play. Tap to try again"),
        .pause = QStringLiteral("Pause"),
        .play = QStringLiteral("Play"),
        .playbackSpeed = QStringLiteral("Playback speed"),
    };
}

QString voiceProblemText(const AppLocalizations& texts, VoiceProblem problem) {
    const bool mongolian = isMongolian(texts);
    switch (problem) {
    case VoiceProblem::denied:
        return mongolian ? QStringLiteral("Дуут мессеж илгээхийн тулд Ravolin-д микрофон ашиглахыг зөвшөөрнө үү")
                         : QStringLiteral("Allow Ravolin to use the microphone to send voice messages");
    // A press let go too soon is answered with how the button works, not with a complaint about
    // length.
    case VoiceProblem::tooShort:
        return mongolian ? QStringLiteral("Товчийг дарж байгаад бичнэ, тавихад илгээгдэнэ")
                         : QStringLiteral("Hold the button to record, let go to send");
    // Hands-free there is no button to hold, so this text names the minimum length instead.
    case VoiceProblem::lockedTooShort:
        return mongolian ? QStringLiteral("Хэт богино тул илгээгдсэнгүй: дор хаяж 1 секунд бичнэ үү")
                         : QStringLiteral("Too short to send: record at least a second");
    case VoiceProblem::tooBig:
        // The limit is written out in both sentences, so a change to it has to be made here as
        // well.
        return mongolian ? QStringLiteral("Дуут мессеж 2 MB-аас том байна") : QStringLiteral("The voice message is over 2 MB");
    // Leaves the switch for the general message below, which an enumerator without a case of its
    // own would get too.
    case VoiceProblem::failed:
        break;
    }
    return mongolian ? QStringLiteral("Дуут мессеж бичигдсэнгүй") : QStringLiteral("The voice message was not recorded");
}

void showVoiceHint(const QPointer<QWidget>& screen, VoiceProblem problem) {
    // The weak pointer lets a caller report a problem after its screen has been destroyed; nothing
    // is shown then.
    if (screen) {
        showSnackText(screen, voiceProblemText(appLocalizationsOf(screen), problem));
    }
}

} // namespace ravolin
