/*
 * Looks phone numbers up on the server in bounded requests and remembers the answers between runs.
 * ContactsApi makes and decodes one request; ContactsMatcher cuts a run into chunks, skips numbers
 * in m_sentNumbers and collects users in m_matchesByUserId. A run's result is then picked from
 * that store, so it can hold matches that no request of this run returned. updateFriendship and
 * forget keep the store in step with what happens to a user afterwards.
 */
#include "features/people/contacts_matcher.h"

#include "core/json/json_object_reader.h"
#include "core/net/api_error.h"
#include "features/chat/data/send_errors.h"
#include "features/people/people_api.h"

#include <QJsonArray>
#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The user's fields and matchedPhone sit in the same object. A missing or null "verified" counts
// as true, so only a value that is present can make the match unverified.
ContactMatch readMatch(const QJsonObject& json) {
    const JsonObjectReader reader(json);
    const QJsonValue verified = json.value("verified"_L1);
    return ContactMatch{User::fromJson(json), reader.requiredString("matchedPhone"_L1),
                        verified.isUndefined() || verified.isNull() || reader.flag("verified"_L1)};
}

// By the name as lowercased (Cyrillic too), compared by UTF-16 code units; then by id.
bool sortsBefore(const ContactMatch& a, const ContactMatch& b) {
    // A user without a name sorts as the empty string, ahead of the named ones.
    const QString first = a.user.displayName.value_or(QString()).toLower();
    const QString second = b.user.displayName.value_or(QString()).toLower();
    if (first != second) {
        return first < second;
    }
    return a.user.id < b.user.id;
}

} // namespace

QCoro::Task<QList<ContactMatch>> ContactsApi::match(QStringList phones, CancelToken cancelToken) const {
    if (phones.size() > kMaxPhones) {
        throw ArgumentError(u"phones"_s, phones.size(), u"more than 1000"_s);
    }
    if (phones.isEmpty()) {
        co_return {};
    }
    const QJsonObject response = co_await m_api->post(u"/v1/users/contacts/match"_s,
                                                      QJsonValue(QJsonObject{{u"phones"_s, QJsonArray::fromStringList(phones)}}),
                                                      {}, std::move(cancelToken));
    co_return decodeOrFail(u"contacts match"_s, [&] {
        QList<ContactMatch> matches;
        for (const QJsonObject& object : responseObjects(response)) {
            matches << readMatch(object);
        }
        return matches;
    });
}

bool isContactsRateLimited(const std::exception_ptr& failure) {
    try {
        // Rethrowing is how the type behind the pointer is found, so failure must hold an
        // exception; a null pointer is not allowed here.
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return error.status() == 429 || error.code() == u"RATE_LIMITED"_s;
    } catch (...) {
        return false;
    }
}

QCoro::Task<ContactsMatchResult> ContactsMatcher::match(QStringList numbers, CancelToken cancelToken) {
    ContactsMatchResult result;
    // With 2300 new numbers overCap is set, the first 2000 are considered, and they go out as two
    // requests of 1000.
    result.overCap = numbers.size() > kMaxNumbers;
    const QStringList considered = numbers.mid(0, kMaxNumbers);
    QStringList unsent;
    for (const QString& number : considered) {
        if (!m_sentNumbers.contains(number)) {
            unsent << number;
        }
    }
    for (qsizetype start = 0; start < unsent.size(); start += ContactsApi::kMaxPhones) {
        if (cancelToken.isCancelled()) {
            throw ApiError(ApiErrorKind::cancelled);
        }
        // The last chunk may be shorter: 1500 unsent numbers make chunks of 1000 and 500.
        const QStringList chunk = unsent.mid(start, ContactsApi::kMaxPhones);
        try {
            const QList<ContactMatch> found = co_await m_lifetime.guard(m_api->match(chunk, cancelToken));
            for (const ContactMatch& match : found) {
                if (!m_matchesByUserId.contains(match.user.id)) {
                    m_matchesByUserId.insert(match.user.id, match);
                }
            }
            // Marked only after the answer, with or without a match, so the numbers of a failed
            // chunk go out again in the next run.
            for (const QString& number : chunk) {
                m_sentNumbers.insert(number);
            }
        } catch (const ApiError& error) {
            if (error.kind() == ApiErrorKind::cancelled) {
                throw;
            }
            result.firstError = std::current_exception();
        } catch (const LifetimeEnded&) {
            // Must come before the catch-all: the matcher is going away, and the code below still
            // reads its members.
            throw;
        } catch (...) {
            result.firstError = std::current_exception();
        }
        if (result.firstError) {
            break;
        }
    }
    // The store may hold users from earlier runs whose number is not among those given now; they
    // are left out.
    const QSet<QString> wanted(considered.cbegin(), considered.cend());
    for (const ContactMatch& match : std::as_const(m_matchesByUserId)) {
        if (wanted.contains(match.matchedPhone)) {
            result.matches << match;
        }
    }
    // The hash has no fixed order and std::sort is not stable, so the id comparison is what keeps
    // "Bat" and "bat" in the same order each time.
    std::sort(result.matches.begin(), result.matches.end(), sortsBefore);
    // Matches from earlier runs count here: if the first request fails but three stored users
    // still match, those three return along with firstError.
    if (result.firstError && result.matches.isEmpty()) {
        std::rethrow_exception(result.firstError);
    }
    co_return result;
}

void ContactsMatcher::updateFriendship(qint64 userId, Friendship friendship) {
    if (const auto found = m_matchesByUserId.find(userId); found != m_matchesByUserId.end()) {
        found->user = found->user.withFriendship(friendship);
    }
}

void ContactsMatcher::forget(qint64 userId) {
    // The number stays in m_sentNumbers, so it is not asked again and the user does not come back
    // through it.
    m_matchesByUserId.remove(userId);
}

} // namespace ravolin
