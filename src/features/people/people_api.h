#pragma once

#include "core/async/cancel_token.h"
#include "core/net/api_client.h"
#include "core/state/async_provider.h"
#include "core/state/family.h"
#include "features/people/user.h"

#include <QList>
#include <memory>

namespace ravolin {

// Other users, the friends lists, friend requests and suggestions. A friend request has
// no id of its own: it is named by the other user's id.
class UsersApi {
public:
    explicit UsersApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    QCoro::Task<User> getUser(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt) const;
    QCoro::Task<QList<User>> friends() const;
    // incoming: the requests others sent me; else the ones I sent.
    QCoro::Task<QList<User>> friendRequests(bool incoming) const;

    QCoro::Task<> sendFriendRequest(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt) const;
    QCoro::Task<> acceptFriendRequest(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt) const;
    // Cancels the request I sent to userId, or declines the one userId sent me.
    QCoro::Task<> deleteFriendRequest(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt) const;
    QCoro::Task<> unfriend(qint64 userId, std::optional<CancelToken> cancelToken = std::nullopt) const;

    // In the server's order.
    QCoro::Task<QList<FriendSuggestion>> suggestions() const;
    QCoro::Task<> dismissSuggestion(qint64 userId) const;

private:
    std::shared_ptr<ApiClient> m_api;
};

// The objects of a response's "users" list; fails with FormatError when it is no list of
// objects.
QList<QJsonObject> responseObjects(const QJsonObject& response);
// The "users" list of a response; a response of another form is logged with label and
// fails as ApiError of kind unknown.
QList<User> readUserList(const QJsonObject& response, const QString& label);

// Blocking and unblocking people.
class BlocksApi {
public:
    explicit BlocksApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    QCoro::Task<QList<User>> list() const;
    QCoro::Task<> block(qint64 userId, std::optional<CancelToken> cancelToken) const;
    QCoro::Task<> unblock(qint64 userId, std::optional<CancelToken> cancelToken) const;

private:
    std::shared_ptr<ApiClient> m_api;
};

// Why a person is reported.
enum class ReportReason { spam, abuse, sexual, violence, other };

// "ReportReason." + the value's name.
QString toString(ReportReason reason);
// The reason as the server spells it: "SPAM", "ABUSE", ...
QString wireName(ReportReason reason);

// What a report is about, beyond the person.
struct ReportTarget {
    qint64 userId = 0;
    std::optional<QString> messageId;
    std::optional<qint64> postId;
    std::optional<qint64> commentId;
    std::optional<qint64> roomId;
};

class ReportsApi {
public:
    explicit ReportsApi(std::shared_ptr<ApiClient> api) : m_api(std::move(api)) {}

    // POST /v1/reports; the note is sent trimmed, and only when something is left.
    QCoro::Task<> send(ReportTarget target, ReportReason reason, QString note, std::optional<CancelToken> cancelToken) const;

private:
    std::shared_ptr<ApiClient> m_api;
};

inline const Provider<std::shared_ptr<UsersApi>> usersApiProvider{
    [](Ref& ref) { return std::make_shared<UsersApi>(ref.read(apiClientProvider)); }, "usersApiProvider"};
inline const Provider<std::shared_ptr<BlocksApi>> blocksApiProvider{
    [](Ref& ref) { return std::make_shared<BlocksApi>(ref.read(apiClientProvider)); }, "blocksApiProvider"};
inline const Provider<std::shared_ptr<ReportsApi>> reportsApiProvider{
    [](Ref& ref) { return std::make_shared<ReportsApi>(ref.read(apiClientProvider)); }, "reportsApiProvider"};

// One user's record; every screen that shows the same user shares one request.
inline const AutoDisposeFamily<AsyncProvider<User>, qint64> userProvider{
    [](Ref& ref, const qint64& userId) { return ref.read(usersApiProvider)->getUser(userId); }, "userProvider"};
// The signed-in user's friends.
inline const AutoDisposeAsyncProvider<QList<User>> friendsProvider{
    [](Ref& ref) { return ref.read(usersApiProvider)->friends(); }, "friendsProvider"};
// Friend requests: true for the received ones, false for the sent ones.
inline const AutoDisposeFamily<AsyncProvider<QList<User>>, bool> friendRequestsProvider{
    [](Ref& ref, const bool& incoming) { return ref.read(usersApiProvider)->friendRequests(incoming); }, "friendRequestsProvider"};
// The people I blocked.
inline const AutoDisposeAsyncProvider<QList<User>> blockedUsersProvider{
    [](Ref& ref) { return ref.read(blocksApiProvider)->list(); }, "blockedUsersProvider"};

} // namespace ravolin
