/*
 * Checks which text, if any, the user sees for a failure, and how long they are asked to wait.
 * Failures travel as std::exception_ptr, so one function can take API errors, sign-in errors,
 * standard exceptions and even thrown values that are no exceptions. errorMessage gives only the
 * text; describeFailure adds the wait. FailureTexts lets a feature register texts for its own
 * failure types, and tells a type without an entry from an entry that shows nothing.
 */
#include "build_settings.h"
#include "core/l10n/error_texts.h"
#include "core/net/api_error.h"
#include "features/auth/data/auth_failure.h"
#include "features/media/photo_unreadable.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace ravolin;
using namespace std::chrono_literals;

namespace {

// The stored object has the deduced static type, so pass the concrete failure itself: through a
// reference to a base class it would be sliced, and the derived type lost.
template <typename Failure>
std::exception_ptr failure(Failure value) {
    return std::make_exception_ptr(std::move(value));
}

// Leaves the wait unset; the test that needs one builds its ApiError directly.
ApiError apiError(ApiErrorKind kind, std::optional<int> status, std::optional<QString> code = std::nullopt) {
    return ApiError(kind, status, std::move(code));
}

// Taken from the build settings, so the expected texts follow a change of the address.
const QString kSupport = QString::fromUtf8(build::kSupportEmail);
const QString kGenericEn = QStringLiteral("Something went wrong. Please try again.");
const QString kGenericMn = QStringLiteral("Алдаа гарлаа. Дахин оролдоно уу");
const QString kTooManyEn = QStringLiteral("Too many attempts. Please wait a moment.");
const QString kTooManyMn = QStringLiteral("Хэт олон оролдлого. Түр хүлээнэ үү");

} // namespace

TEST(ErrorMessage, PicksTheTextByTheFailureInTheActiveLanguage) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        // No value means that nothing is to be shown, as after the user cancels; it differs from
        // an empty text.
        std::optional<QString> english;
        std::optional<QString> mongolian;
    };
    // The rows fix an order of precedence. A cancelled request shows nothing even with the code
    // GROUP_FULL, and a network failure shows the connection text despite it. Otherwise a known
    // code wins over the status: 429 with MEDIA_QUOTA gives the quota text, and 429 alone the
    // general one about too many attempts. Codes are case-sensitive, so "post_not_found" falls
    // through to the generic text, as do a 404 without a code and a thrown int.
    const Case cases[] = {
        {"wrong password", failure(AuthFailure(AuthFailureCode::invalidCredentials)),
         QStringLiteral("Wrong email or password"), QStringLiteral("Имэйл эсвэл нууц үг буруу")},
        {"auth rate limit", failure(AuthFailure(AuthFailureCode::tooManyAttempts, 30s)), kTooManyEn, kTooManyMn},
        {"auth network", failure(AuthFailure(AuthFailureCode::network)), QStringLiteral("Check your internet connection"),
         QStringLiteral("Интернэт холболтоо шалгана уу")},
        {"banned sign-in", failure(AuthFailure(AuthFailureCode::accountBanned)),
         QStringLiteral("Your account has been suspended. Contact ") + kSupport,
         QStringLiteral("Таны бүртгэл түр хаагдсан. ") + kSupport + QStringLiteral("-д хандана уу")},
        {"cancelled sign-in", failure(AuthFailure(AuthFailureCode::cancelled)), std::nullopt, std::nullopt},
        {"cancelled request", failure(apiError(ApiErrorKind::cancelled, std::nullopt, QStringLiteral("GROUP_FULL"))),
         std::nullopt, std::nullopt},
        // The kind decides before the code for network failures...
        {"network with a code", failure(apiError(ApiErrorKind::network, std::nullopt, QStringLiteral("GROUP_FULL"))),
         QStringLiteral("Check your internet connection"), QStringLiteral("Интернэт холболтоо шалгана уу")},
        // ...and only for them: an unknown kind with a known code gets the code's text.
        {"unknown with a code", failure(apiError(ApiErrorKind::unknown, std::nullopt, QStringLiteral("GROUP_FULL"))),
         QStringLiteral("A group has at most 200 members"), QStringLiteral("Группт 200-аас олон хүн байж болохгүй")},
        {"post not found", failure(apiError(ApiErrorKind::http, 404, QStringLiteral("POST_NOT_FOUND"))),
         QStringLiteral("This post is not available"), QStringLiteral("Энэ пост харагдах боломжгүй")},
        {"404 without a code", failure(apiError(ApiErrorKind::http, 404)), kGenericEn, kGenericMn},
        {"a code of 429 beats the status", failure(apiError(ApiErrorKind::http, 429, QStringLiteral("MEDIA_QUOTA"))),
         QStringLiteral("Too many photo uploads. Please try again later."),
         QStringLiteral("Хэт олон зураг илгээсэн байна. Дараа дахин оролдоно уу.")},
        {"429 without a code", failure(apiError(ApiErrorKind::http, 429)), kTooManyEn, kTooManyMn},
        {"rate limited on 400", failure(apiError(ApiErrorKind::http, 400, QStringLiteral("RATE_LIMITED"))), kTooManyEn,
         kTooManyMn},
        {"a code compared exactly", failure(apiError(ApiErrorKind::http, 400, QStringLiteral("post_not_found"))), kGenericEn,
         kGenericMn},
        {"deleted account", failure(apiError(ApiErrorKind::http, 403, QStringLiteral("ACCOUNT_DELETED"))),
         QStringLiteral("This account was deleted. To sign up again, contact ") + kSupport,
         QStringLiteral("Энэ бүртгэл устгагдсан. Дахин бүртгүүлэх бол ") + kSupport + QStringLiteral("-д хандана уу")},
        {"shared upload text", failure(apiError(ApiErrorKind::http, 400, QStringLiteral("INVALID_AVATAR"))),
         QStringLiteral("Couldn't upload the photo. Please try again."), QStringLiteral("Зураг илгээж чадсангүй. Дахин оролдоно уу")},
        {"unreadable photo", failure(PhotoUnreadable()), QStringLiteral("Couldn't open this photo. Choose another one."),
         QStringLiteral("Энэ зургийг нээж чадсангүй. Өөр зураг сонгоно уу")},
        {"state error", failure(StateError(QStringLiteral("bug"))), kGenericEn, kGenericMn},
        {"format error", failure(FormatError(QStringLiteral("id"))), kGenericEn, kGenericMn},
        {"standard exception", failure(std::runtime_error("x")), kGenericEn, kGenericMn},
        {"not an exception at all", failure(42), kGenericEn, kGenericMn},
    };
    const AppLocalizationsEn english;
    const AppLocalizationsMn mongolian;
    for (const Case& c : cases) {
        // Both languages run over the same exception_ptr, so describing a failure must leave it
        // usable for the next call.
        EXPECT_EQ(errorMessage(english, c.failure), c.english) << c.name;
        EXPECT_EQ(errorMessage(mongolian, c.failure), c.mongolian) << c.name;
    }
}

namespace {

// Failure types of a feature that core does not know.
class UploadRefused : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("UploadRefused"); }
};

// Derives from a type that gets an entry below but never has one of its own, which shows whether
// entries also match derived types.
class QuotaRefused final : public UploadRefused {
public:
    using UploadRefused::UploadRefused;
    QString typeName() const override { return QStringLiteral("QuotaRefused"); }
};

} // namespace

TEST(FailureTexts, AFeaturesTypeIsShownByItsEntryAlsoWhenDerivedAndAnUnknownTypeByNone) {
    FailureTexts texts;
    const AppLocalizationsEn english;
    // Nothing is registered yet, so the answer is empty; the registry itself does not fall back to
    // the generic text.
    EXPECT_EQ(texts.describe(english, failure(QuotaRefused(QStringLiteral("x")))), std::nullopt);

    texts.add<UploadRefused>([](const AppLocalizations&, const UploadRefused& refused) {
        // typeName is virtual: the name of the derived class in the text proves that the entry
        // receives the original object and not a sliced copy.
        return FailureText{QStringLiteral("refused: ") + refused.typeName(), std::chrono::seconds(5)};
    });
    // QuotaRefused has no entry, so the one for its base UploadRefused answers.
    const std::optional<FailureText> derived = texts.describe(english, failure(QuotaRefused(QStringLiteral("x"))));
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->text, QStringLiteral("refused: QuotaRefused"));
    EXPECT_EQ(derived->retryAfter, std::chrono::seconds(5));
    // StateError is unrelated to UploadRefused, so the entry must not catch it.
    EXPECT_EQ(texts.describe(english, failure(StateError(QStringLiteral("bug")))), std::nullopt);

    // Adding the type again replaces its entry; an entry may show nothing.
    texts.add<UploadRefused>([](const AppLocalizations&, const UploadRefused&) { return FailureText{}; });
    const std::optional<FailureText> silent = texts.describe(english, failure(UploadRefused(QStringLiteral("x"))));
    // Two levels of optional matter here: the outer one is set because an entry was found, the
    // inner text is empty because that entry shows nothing. A caller that merged them would take a
    // deliberate silence for an unknown type.
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->text, std::nullopt);
}

TEST(FailureTexts, ShowsTheWaitThatAFailureAsksFor) {
    const AppLocalizationsEn english;
    struct Case {
        const char* name;
        std::exception_ptr failure;
        std::optional<std::chrono::seconds> wait;
    };
    // The wait comes from the failure itself, 7 s in the ApiError and 30 s in the AuthFailure. A
    // failure that carries none gives no value, not zero seconds.
    const Case cases[] = {
        {"rate-limited request", failure(ApiError(ApiErrorKind::http, 429, std::nullopt, std::nullopt, 7s)), 7s},
        {"rate-limited sign-in", failure(AuthFailure(AuthFailureCode::tooManyAttempts, 30s)), 30s},
        {"wrong password", failure(AuthFailure(AuthFailureCode::invalidCredentials)), std::nullopt},
        {"a type of no feature", failure(UploadRefused(QStringLiteral("x"))), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describeFailure(english, c.failure).retryAfter, c.wait) << c.name;
    }
    // Unlike FailureTexts::describe, which gives nothing for an unknown type, describeFailure ends
    // in the generic text, so an unforeseen failure is still shown. The entries added in the test
    // above belonged to its local registry and play no part here.
    EXPECT_EQ(describeFailure(english, failure(UploadRefused(QStringLiteral("x")))).text, kGenericEn);
}
