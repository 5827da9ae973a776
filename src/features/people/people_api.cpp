#include "features/people/people_api.h"

#include "core/net/api_error.h"
#include "core/util/log.h"

#include <QJsonArray>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Reads a response with read; a response of another form is logged under label and
// becomes an ApiError of kind unknown.
template <typename T, typename Read>
T decoded(const QString& label, Read read) {
    try {
        return read();
    } catch (const Error&) {
        logFailure(label + u": unexpected response"_s, std::current_exception());
        throw ApiError(ApiErrorKind::unknown);
    }
}

} // namespace

QList<User> readUserList(const QJsonObject& response, const QString& label) {
    return decoded<QList<User>>(label, [&] {
        const QJsonValue users = response.value(u"users"_s);
        if (!users.isArray()) {
            throw FormatError(u"users: not a list"_s);
        }
        QList<User> list;
        for (const QJsonValue& item : users.toArray()) {
            if (!item.isObject()) {
                throw FormatError(u"users: not an object"_s);
            }
            list << User::fromJson(item.toObject());
        }
        return list;
    });
}

QCoro::Task<User> UsersApi::getUser(qint64 userId, std::optional<CancelToken> cancelToken) const {
    const QJsonObject response = co_await m_api->get(u"/v1/users/"_s + QString::number(userId), {}, std::move(cancelToken));
    co_return decoded<User>(u"profile"_s, [&] { return User::fromJson(response); });
}

QCoro::Task<QList<User>> UsersApi::friends() const {
    co_return readUserList(co_await m_api->get(u"/v1/friends"_s), u"friends"_s);
}

QCoro::Task<QList<User>> UsersApi::friendRequests(bool incoming) const {
    const QVariantMap query{{u"dir"_s, incoming ? u"in"_s : u"out"_s}};
    co_return readUserList(co_await m_api->get(u"/v1/friends/requests"_s, query), u"friends"_s);
}

QCoro::Task<QList<User>> BlocksApi::list() const {
    co_return readUserList(co_await m_api->get(u"/v1/blocks"_s), u"blocks"_s);
}

QCoro::Task<> BlocksApi::block(qint64 userId, std::optional<CancelToken> cancelToken) const {
    co_await m_api->post(u"/v1/blocks"_s, QJsonValue(QJsonObject{{u"userId"_s, userId}}), {}, std::move(cancelToken));
}

QCoro::Task<> BlocksApi::unblock(qint64 userId, std::optional<CancelToken> cancelToken) const {
    co_await m_api->deleteResource(u"/v1/blocks/"_s + QString::number(userId), std::nullopt, std::move(cancelToken));
}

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

QString wireName(ReportReason reason) {
    return toString(reason).mid(QStringView(u"ReportReason.").size()).toUpper();
}

QCoro::Task<> ReportsApi::send(ReportTarget target, ReportReason reason, QString note, std::optional<CancelToken> cancelToken) const {
    QJsonObject body{{u"userId"_s, target.userId}, {u"reason"_s, wireName(reason)}};
    if (target.messageId) {
        body.insert(u"messageId"_s, *target.messageId);
    }
    if (target.postId) {
        body.insert(u"postId"_s, *target.postId);
    }
    if (target.commentId) {
        body.insert(u"commentId"_s, *target.commentId);
    }
    if (target.roomId) {
        body.insert(u"roomId"_s, *target.roomId);
    }
    if (const QString trimmed = note.trimmed(); !trimmed.isEmpty()) {
        body.insert(u"note"_s, trimmed);
    }
    co_await m_api->post(u"/v1/reports"_s, QJsonValue(body), {}, std::move(cancelToken));
}

} // namespace ravolin
