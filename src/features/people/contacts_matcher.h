#pragma once

#include "core/async/cancel_token.h"
#include "core/async/lifetime.h"
#include "core/net/api_client.h"
#include "features/people/user.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <exception>
#include <memory>

namespace ravolin {

// A user the backend found behind one of the numbers sent.
struct ContactMatch {
    User user;
    // The number as sent that matched.
    QString matchedPhone;
    bool verified = true;

    bool operator==(const ContactMatch&) const = default;
};

// The contacts call of the backend.
class ContactsApi {
public:
    // The most numbers one request takes.
    static constexpr qsizetype kMaxPhones = 1000;

    explicit ContactsApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    // The users behind phones, in the server's order. No numbers: no request. More than
    // kMaxPhones: ArgumentError naming "phones", and nothing is sent. An answer of another
    // form is logged and fails as ApiError of kind unknown.
    QCoro::Task<QList<ContactMatch>> match(QStringList phones, CancelToken cancelToken) const;

private:
    std::shared_ptr<ApiClient> m_api;
};

inline const Provider<std::shared_ptr<ContactsApi>> contactsApiProvider{
    [](Ref& ref) { return std::make_shared<ContactsApi>(ref.read(apiClientProvider)); }, "contactsApiProvider"};

struct ContactsMatchResult {
    // Sorted by name as lowercased, then by user id.
    QList<ContactMatch> matches;
    // The failure of the first request that failed; the numbers from it on were not sent.
    std::exception_ptr firstError;
    // More numbers were given than one run considers.
    bool overCap = false;
};

// Whether failure is the backend's rate limit (status 429 or code RATE_LIMITED).
bool isContactsRateLimited(const std::exception_ptr& failure);

// The matching of one opening of the contacts screen: it sends each number at most once
// (numbers the server answered are never sent again) and gathers every match it was
// given, the first one of each user kept.
class ContactsMatcher {
public:
    // The most numbers one run considers; the rest are never sent.
    static constexpr qsizetype kMaxNumbers = 2000;

    explicit ContactsMatcher(std::shared_ptr<ContactsApi> api) : m_api(std::move(api)) {}

    // The matches of the first kMaxNumbers of numbers, those found by earlier runs
    // included. The numbers not yet answered go in requests of ContactsApi::kMaxPhones; the
    // first request that fails ends the run: with matches it becomes firstError, without
    // any it is the run's failure. Fails with ApiError(cancelled) once cancelToken fires.
    QCoro::Task<ContactsMatchResult> match(QStringList numbers, CancelToken cancelToken);
    void updateFriendship(qint64 userId, Friendship friendship);
    void forget(qint64 userId);

private:
    std::shared_ptr<ContactsApi> m_api;
    QSet<QString> m_sentNumbers;
    QHash<qint64, ContactMatch> m_matchesByUserId;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

} // namespace ravolin
