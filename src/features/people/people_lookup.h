#pragma once

#include "core/async/cancel_token.h"
#include "core/l10n/app_localizations.h"
#include "core/net/api_client.h"
#include "features/people/user.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace ravolin {

// Finds one person by the full e-mail address or phone number; never by part of one.
class PeopleLookupApi {
public:
    explicit PeopleLookupApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    // POST /v1/users/lookup with the trimmed query as "email" when it holds "@", else as
    // "phone". Fails with the request's ApiError (USER_NOT_FOUND: nobody, or nobody the
    // caller may find), or with ApiError of kind unknown for an answer that is no user.
    QCoro::Task<User> lookupUser(QString query, std::optional<CancelToken> cancelToken) const;

private:
    std::shared_ptr<ApiClient> m_api;
};

inline const Provider<std::shared_ptr<PeopleLookupApi>> peopleLookupApiProvider{
    [](Ref& ref) { return std::make_shared<PeopleLookupApi>(ref.read(apiClientProvider)); }, "peopleLookupApiProvider"};

// Why the text of the find field cannot be looked up; none when it can. A phone number
// is "+" and 8 to 15 digits, the first not 0; anything with "@" is taken as an e-mail.
std::optional<QString> validatePersonQuery(const AppLocalizations& texts, const std::optional<QString>& text);

} // namespace ravolin
