/*
 * Sends the requests about users, friends, blocks and reports through one ApiClient and turns the
 * answers into User and FriendSuggestion values. A reading call waits for the JSON and then
 * decodes it inside decodeOrFail, under a label for that answer. The writing calls return nothing,
 * so a caller learns only that they ended or threw. The classes hold no state but the shared
 * client, so the calls here need no order among themselves.
 */
#include "features/people/people_api.h"

#include "core/json/json_object_reader.h"
#include "core/json/json_writer.h"
#include "core/net/api_error.h"

#include <QJsonArray>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Builds a path around a numeric id, which needs no escaping: "/v1/friends/requests/", 42 and
// "/accept" give "/v1/friends/requests/42/accept".
QString userPath(const char* prefix, qint64 userId, const char* suffix = "") {
    return QLatin1StringView(prefix) + QString::number(userId) + QLatin1StringView(suffix);
}

} // namespace

// A missing "users" key reads as an undefined value, which is no array, so it throws just as a
// wrong type does; an empty array gives an empty list. It is called inside decodeOrFail, so that
// the throw is handled there.
QList<QJsonObject> responseObjects(const QJsonObject& response) {
    const QJsonValue users = response.value(u"users"_s);
    if (!users.isArray()) {
        throw FormatError(u"users: not a list"_s);
    }
    QList<QJsonObject> objects;
    for (const QJsonValue& item : users.toArray()) {
        objects << jsonToObject(item, "users"_L1);
    }
    return objects;
}

// One entry that throws fails the whole list, so a caller does not get a part of it.
QList<User> readUserList(const QJsonObject& response, const QString& label) {
    return decodeOrFail(label, [&] {
        QList<User> list;
        for (const QJsonObject& object : responseObjects(response)) {
            list << User::fromJson(object);
        }
        return list;
    });
}

QCoro::Task<User> UsersApi::getUser(qint64 userId, std::optional<CancelToken> cancelToken) const {
    const QJsonObject response = co_await m_api->get(userPath("/v1/users/", userId), {}, std::move(cancelToken));
    co_return decodeOrFail(u"profile"_s, [&] { return User::fromJson(response); });
}

QCoro::Task<QList<User>> UsersApi::friends() const {
    co_return readUserList(co_await m_api->get(u"/v1/friends"_s), u"friends"_s);
}

QCoro::Task<QList<User>> UsersApi::friendRequests(bool incoming) const {
    const QVariantMap query{{u"dir"_s, incoming ? u"in"_s : u"out"_s}};
    co_return readUserList(co_await m_api->get(u"/v1/friends/requests"_s, query), u"friends"_s);
}

// The id travels in the body here, while accepting and deleting a request put it in the path.
QCoro::Task<> UsersApi::sendFriendRequest(qint64 userId, std::optional<CancelToken> cancelToken) const {
    co_await m_api->post(u"/v1/friends/requests"_s, QJsonValue(QJsonObject{{u"userId"_s, userId}}), {}, std::move(cancelToken));
}

QCoro::Task<> UsersApi::acceptFriendRequest(qint64 userId, std::optional<CancelToken> cancelToken) const {
    co_await m_api->post(userPath("/v1/friends/requests/", userId, "/accept"), std::nullopt, {}, std::move(cancelToken));
}

QCoro::Task<> UsersApi::deleteFriendRequest(qint64 userId, std::optional<CancelToken> cancelToken) const {
    co_await m_api->deleteResource(userPath("/v1/friends/requests/", userId), std::nullopt, std::move(cancelToken));
}

QCoro::Task<> UsersApi::unfriend(qint64 userId, std::optional<CancelToken> cancelToken) const {
    co_await m_api->deleteResource(userPath("/v1/friends/", userId), std::nullopt, std::move(cancelToken));
}

// Reads the same "users" list as readUserList, but decodes it here because the entries become
// FriendSuggestion values.
QCoro::Task<QList<FriendSuggestion>> UsersApi::suggestions() const {
    const QJsonObject response = co_await m_api->get(u"/v1/friends/suggestions"_s);
    co_return decodeOrFail(u"suggestions"_s, [&] {
        QList<FriendSuggestion> list;
        for (const QJsonObject& object : responseObjects(response)) {
            list << FriendSuggestion::fromJson(object);
        }
        return list;
    });
}

QCoro::Task<> UsersApi::dismissSuggestion(qint64 userId) const {
    co_await m_api->post(userPath("/v1/friends/suggestions/", userId, "/dismiss"));
}

QCoro::Task<QList<User>> BlocksApi::list() const {
    co_return readUserList(co_await m_api->get(u"/v1/blocks"_s), u"blocks"_s);
}

QCoro::Task<> BlocksApi::block(qint64 userId, std::optional<CancelToken> cancelToken) const {
    co_await m_api->post(u"/v1/blocks"_s, QJsonValue(QJsonObject{{u"userId"_s, userId}}), {}, std::move(cancelToken));
}

QCoro::Task<> BlocksApi::unblock(qint64 userId, std::optional<CancelToken> cancelToken) const {
    co_await m_api->deleteResource(userPath("/v1/blocks/", userId), std::nullopt, std::move(cancelToken));
}

// Has no default, so a compiler can warn when a new reason lacks its case; the empty result is
// left for values outside the enum. wireName cuts the prefix off by its length, so each text must
// keep it.
QString toString(ReportReason reason) {
    switch (reason) {
    case ReportReason::spam:
        return u"ReportReason.spam"_s;
    case ReportReason::abuse:
        return u"ReportReason.abuse"_s;
    case ReportReason::sexual:
        return u"ReportReason.sexual"_s;
    case ReportReason::violence:
        return u"ReportReason.violence"_s;
    case ReportReason::other:
        return u"ReportReason.other"_s;
    }
    return {};
}

// Cuts the 13 characters of "ReportReason." and puts the rest in capitals: "ReportReason.spam"
// becomes "SPAM". A changed text in toString therefore changes what the server gets.
QString wireName(ReportReason reason) {
    return toString(reason).mid(QStringView(u"ReportReason.").size()).toUpper();
}

QCoro::Task<> ReportsApi::send(ReportTarget target, ReportReason reason, QString note, std::optional<CancelToken> cancelToken) const {
    // The keys go in this order, which Qt's own writer would not keep.
    JsonWriter body;
    body.beginObject();
    body.field("userId"_L1, target.userId);
    body.fieldIfPresent("messageId"_L1, target.messageId);
    body.fieldIfPresent("postId"_L1, target.postId);
    body.fieldIfPresent("commentId"_L1, target.commentId);
    body.fieldIfPresent("roomId"_L1, target.roomId);
    body.field("reason"_L1, wireName(reason));
    if (const QString trimmed = note.trimmed(); !trimmed.isEmpty()) {
        body.field("note"_L1, trimmed);
    }
    body.endObject();
    // Goes out as finished text; a QJsonObject would sort the keys again.
    co_await m_api->postJsonText(u"/v1/reports"_s, body.takeText(), std::move(cancelToken));
}

} // namespace ravolin
