/*
 * Turns a caught exception into the text and the waiting time a screen shows. describeFailure
 * rethrows the failure to learn its type: an ApiError is settled here by apiErrorText, another
 * type goes to the FailureTexts registry, and what no entry recognises gets the generic text.
 * Fixed wordings are pairs of literals from which pick takes one at the time of the call, so a
 * later language change needs a new call.
 */
#include "core/l10n/error_texts.h"

#include "build_settings.h"
#include "core/net/api_error.h"

#include <QStringView>
#include <array>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Holds views, not copies, so both members must point at text that outlives the table, as string
// literals do. That also lets the tables be constexpr; a QString is made only for the chosen
// language.
struct Bilingual {
    QStringView english;
    QStringView mongolian;
};

QString pick(const AppLocalizations& texts, const Bilingual& text) {
    return (isMongolian(texts) ? text.mongolian : text.english).toString();
}

// This text and the next two serve both apiErrorText and the public functions below, so a change
// here shows in both.
constexpr Bilingual kNetwork{u"Check your internet connection", u"Интернэт холболтоо шалгана уу"};
constexpr Bilingual kTooManyAttempts{u"Too many attempts. Please wait a moment.", u"Хэт олон оролдлого. Түр хүлээнэ үү"};
constexpr Bilingual kGeneric{u"Something went wrong. Please try again.", u"Алдаа гарлаа. Дахин оролдоно уу"};
constexpr Bilingual kPhotoNotUploaded{u"Couldn't upload the photo. Please try again.", u"Зураг илгээж чадсангүй. Дахин оролдоно уу"};

// One row of the table. Rows are searched from the top with an exact, case-sensitive match, so a
// repeated code would never reach its second row.
struct CodeText {
    QLatin1StringView code;
    Bilingual text;
};

// The API error codes with a text of their own; the two account codes follow below.
constexpr std::array kApiCodeTexts{
    CodeText{"MEDIA_QUOTA"_L1,
             {u"Too many photo uploads. Please try again later.", u"Хэт олон зураг илгээсэн байна. Дараа дахин оролдоно уу."}},
    CodeText{"STORAGE_FULL"_L1,
             {u"The server is out of space for new files right now. Please try again later.",
              u"Серверийн зай дүүрсэн тул одоогоор файл илгээх боломжгүй. Дараа дахин оролдоно уу."}},
    CodeText{"INVALID_MEDIA"_L1,
             {u"This image can't be used. Choose another one.", u"Энэ зургийг ашиглах боломжгүй. Өөр зураг сонгоно уу"}},
    CodeText{"MEDIA_NOT_FOUND"_L1, kPhotoNotUploaded},
    CodeText{"MEDIA_MISMATCH"_L1, kPhotoNotUploaded},
    CodeText{"INVALID_AVATAR"_L1, kPhotoNotUploaded},
    CodeText{"UPLOAD_FAILED"_L1, kPhotoNotUploaded},
    CodeText{"INVALID_BIO"_L1, {u"Bio can be at most 150 characters", u"Танилцуулга 150 тэмдэгтээс ихгүй байна"}},
    CodeText{"USER_NOT_FOUND"_L1, {u"No user found with that information", u"Ийм мэдээлэлтэй хэрэглэгч олдсонгүй"}},
    CodeText{"PHONE_IN_USE"_L1, {u"This number is already linked to another account", u"Энэ дугаар өөр бүртгэлд холбогдсон байна"}},
    CodeText{"INVALID_DISPLAY_NAME"_L1, {u"Name must be 1 to 50 characters", u"Нэр 1–50 тэмдэгт байна"}},
    CodeText{"DELETE_WINDOW_PASSED"_L1,
             {u"Messages can only be deleted within 24 hours", u"Зөвхөн 24 цагийн доторх мессежийг устгах боломжтой"}},
    CodeText{"USER_GONE"_L1, {u"This person deleted their account", u"Энэ хэрэглэгч бүртгэлээ устгасан"}},
    CodeText{"BLOCKED"_L1, {u"You can't message this person", u"Энэ хүнд мессеж илгээх боломжгүй"}},
    CodeText{"MESSAGE_NOT_FOUND"_L1, {u"This message is no longer available", u"Энэ мессеж устгагдсан байна"}},
    CodeText{"CANNOT_ADD"_L1,
             {u"You can add only friends and people you chat with", u"Зөвхөн найз эсвэл чатладаг хүнээ нэмэх боломжтой"}},
    CodeText{"GROUP_FULL"_L1, {u"A group has at most 200 members", u"Группт 200-аас олон хүн байж болохгүй"}},
    CodeText{"NOT_ADMIN"_L1, {u"Only an admin can do this", u"Үүнийг зөвхөн админ хийнэ"}},
    CodeText{"NOT_A_MEMBER"_L1, {u"You are no longer in this group", u"Та энэ группт байхгүй болсон"}},
    CodeText{"INVALID_GROUP"_L1, {u"A group's name has 1 to 100 characters", u"Группийн нэр 1-100 тэмдэгт байна"}},
    CodeText{"FRIEND_LIMIT"_L1, {u"The friend limit has been reached", u"Найзын тоо дээд хязгаартаа хүрсэн"}},
    CodeText{"REQUEST_NOT_FOUND"_L1, {u"This request is no longer there", u"Энэ хүсэлт байхгүй болсон байна"}},
    CodeText{"FRIEND_BLOCKED"_L1, {u"You can't add this person as a friend", u"Энэ хүнийг найзаар нэмэх боломжгүй"}},
    CodeText{"INVALID_POST"_L1, {u"The post was not published. Try again", u"Пост нийтлэгдсэнгүй. Дахин оролдоно уу"}},
    CodeText{"POST_NOT_FOUND"_L1, {u"This post is not available", u"Энэ пост харагдах боломжгүй"}},
    CodeText{"COMMENT_NOT_FOUND"_L1, {u"This comment is no longer there", u"Энэ comment байхгүй болсон байна"}},
    CodeText{"INVALID_COMMENT"_L1, {u"The comment was not sent", u"Comment илгээгдсэнгүй"}},
};

QString supportEmail() {
    return QString::fromUtf8(build::kSupportEmail);
}

// Goes from the specific to the general: kind, then code, then status. A 429 with MEDIA_QUOTA
// therefore gives the quota text and not the one on too many attempts. None means that nothing is
// shown, which happens only for a cancelled call.
std::optional<QString> apiErrorText(const AppLocalizations& texts, const ApiError& error) {
    // Only these two kinds decide by kind: a code of any other kind still counts.
    if (error.kind() == ApiErrorKind::cancelled) {
        return std::nullopt;
    }
    if (error.kind() == ApiErrorKind::network) {
        return pick(texts, kNetwork);
    }
    // A missing code becomes an empty string, which matches no row, so the status test and the
    // generic text remain to decide.
    const QString code = error.code().value_or(QString());
    for (const CodeText& entry : kApiCodeTexts) {
        if (code == entry.code) {
            return pick(texts, entry.text);
        }
    }
    // The two account texts contain the support address, which is joined in at run time, so they
    // are not rows of the constexpr table.
    if (code == "ACCOUNT_BANNED"_L1) {
        return accountClosedText(texts, AccountClosed::banned);
    }
    if (code == "ACCOUNT_DELETED"_L1) {
        return accountClosedText(texts, AccountClosed::deleted);
    }
    // Either sign is enough, so a 429 without a code and a RATE_LIMITED with another status read
    // alike.
    if (error.status() == 429 || code == "RATE_LIMITED"_L1) {
        return pick(texts, kTooManyAttempts);
    }
    return pick(texts, kGeneric);
}

} // namespace

FailureText describeFailure(const AppLocalizations& texts, const std::exception_ptr& failure) {
    // rethrow_exception requires a non-null pointer, so an empty one is answered first.
    if (!failure) {
        return {genericErrorText(texts), std::nullopt};
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& apiError) {
        // Returning here keeps API errors away from the registry, so an entry added for ApiError
        // would not be asked. For a cancelled call the text is none, and retryAfter is still
        // passed on.
        return {apiErrorText(texts, apiError), apiError.retryAfter()};
    } catch (...) {
    }
    if (std::optional<FailureText> added = FailureTexts::instance().describe(texts, failure)) {
        return *added;
    }
    return {genericErrorText(texts), std::nullopt};
}

std::optional<QString> errorMessage(const AppLocalizations& texts, const std::exception_ptr& failure) {
    return describeFailure(texts, failure).text;
}

QString networkErrorText(const AppLocalizations& texts) {
    return pick(texts, kNetwork);
}

QString tooManyAttemptsText(const AppLocalizations& texts) {
    return pick(texts, kTooManyAttempts);
}

QString genericErrorText(const AppLocalizations& texts) {
    return pick(texts, kGeneric);
}

// Any reason other than banned gets the text for a deleted account, so a new reason needs a branch
// of its own.
QString accountClosedText(const AppLocalizations& texts, AccountClosed reason) {
    if (reason == AccountClosed::banned) {
        // Mongolian puts the address inside the sentence with an ending attached, so each language
        // joins its own parts.
        return isMongolian(texts) ? u"Таны бүртгэл түр хаагдсан. "_s + supportEmail() + u"-д хандана уу"_s
                                  : u"Your account has been suspended. Contact "_s + supportEmail();
    }
    return isMongolian(texts) ? u"Энэ бүртгэл устгагдсан. Дахин бүртгүүлэх бол "_s + supportEmail() + u"-д хандана уу"_s
                              : u"This account was deleted. To sign up again, contact "_s + supportEmail();
}

} // namespace ravolin
