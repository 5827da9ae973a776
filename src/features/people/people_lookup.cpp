/*
 * Checks the text of the find field and looks up the person it names. Both steps trim the text and
 * take "@" as the mark of an e-mail address, so what validatePersonQuery accepts goes out from
 * lookupUser under the matching key.
 */
#include "features/people/people_lookup.h"

#include "core/net/api_error.h"
#include "core/util/email_validator.h"

#include <QRegularExpression>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

} // namespace

QCoro::Task<User> PeopleLookupApi::lookupUser(QString query, std::optional<CancelToken> cancelToken) const {
    const QString trimmed = query.trimmed();
    const QJsonObject body{{trimmed.contains(u'@') ? u"email"_s : u"phone"_s, trimmed}};
    const QJsonObject response = co_await m_api->post(u"/v1/users/lookup"_s, QJsonValue(body), {}, std::move(cancelToken));
    co_return decodeOrFail(u"lookup"_s, [&] { return User::fromJson(response); });
}

std::optional<QString> validatePersonQuery(const AppLocalizations& texts, const std::optional<QString>& text) {
    // "+97699112233" passes: a 9, then 10 more digits, within the 7 to 14 allowed. Spaces or
    // hyphens inside the number fail, as only the ends are trimmed.
    static const QRegularExpression phone(u"^\\+[1-9][0-9]{7,14}$"_s);
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
        return pick(texts, u"Enter an email address or phone number."_s, u"Имэйл эсвэл утасны дугаар оруулна уу."_s);
    }
    if (!trimmed.contains(u'@')) {
        if (phone.match(trimmed).hasMatch()) {
            return std::nullopt;
        }
        return pick(texts, u"Enter the phone number in +97699112233 format."_s, u"Утасны дугаарыг +97699112233 хэлбэрээр оруулна уу."_s);
    }
    return validateEmail(texts, trimmed);
}

} // namespace ravolin
