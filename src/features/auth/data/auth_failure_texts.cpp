/*
 * Supplies the words a user reads for an AuthFailure, in English or Mongolian.
 * addAuthFailureTexts() registers a function for that type, which looks the code up in
 * authFailureText(). Rate limits, network errors and closed accounts take their wording from
 * shared helpers instead of pick().
 */
#include "features/auth/data/auth_failure_texts.h"

#include "core/l10n/error_texts.h"
#include "core/l10n/failure_texts.h"
#include "features/auth/data/auth_failure.h"

namespace ravolin {

namespace {

// Any language other than Mongolian gets the English text. Both strings must end in a null
// character, as fromUtf16() is given no length.
QString pick(const AppLocalizations& texts, const char16_t* english, const char16_t* mongolian) {
    return QString::fromUtf16(isMongolian(texts) ? mongolian : english);
}

std::optional<QString> authFailureText(const AppLocalizations& texts, AuthFailureCode code) {
    switch (code) {
    case AuthFailureCode::invalidCredentials:
        return pick(texts, u"Wrong email or password", u"Имэйл эсвэл нууц үг буруу");
    case AuthFailureCode::emailInUse:
        return pick(texts, u"An account with this email already exists. Sign in.", u"Энэ имэйлээр бүртгэл бий. Нэвтэрнэ үү");
    case AuthFailureCode::weakPassword:
        return pick(texts, u"Password is too weak", u"Нууц үг хэт сул");
    case AuthFailureCode::tooManyAttempts:
        return tooManyAttemptsText(texts);
    case AuthFailureCode::accountConflict:
        return pick(texts, u"This email is linked to another account. Sign in the way you did the first time.",
                    u"Энэ имэйл өөр бүртгэлтэй холбоотой. Анх ашигласан аргаараа нэвтэрнэ үү");
    case AuthFailureCode::signInFailed:
        return pick(texts, u"Couldn't sign in. Please try again.", u"Нэвтэрч чадсангүй. Дахин оролдоно уу");
    case AuthFailureCode::network:
        return networkErrorText(texts);
    case AuthFailureCode::accountBanned:
        return accountClosedText(texts, AccountClosed::banned);
    case AuthFailureCode::accountDeleted:
        return accountClosedText(texts, AccountClosed::deleted);
    case AuthFailureCode::cancelled:
        // No text at all, unlike the generic one below: a cancelled step is not reported as an
        // error.
        return std::nullopt;
    case AuthFailureCode::keychainUnavailable:
        return pick(texts, u"Your system keychain is locked or not available. Unlock it and try again.",
                    u"Системийн түлхүүрийн сан түгжээтэй эсвэл байхгүй байна. Түгжээг нь тайлаад дахин оролдоно уу");
    }
    // Reached only by a value outside the enum, since each named code returns above.
    return genericErrorText(texts);
}

} // namespace

void addAuthFailureTexts(FailureTexts& texts) {
    // Captures nothing and is handed the localizations on each call, so the text follows the
    // language passed in then. The wait travels beside the text, not inside it, and is empty when
    // the failure carries none.
    texts.add<AuthFailure>([](const AppLocalizations& localized, const AuthFailure& failure) {
        return FailureText{authFailureText(localized, failure.code()), failure.retryAfter()};
    });
}

} // namespace ravolin
