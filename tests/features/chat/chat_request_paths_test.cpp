#include "features/chat/chat_repository_fixture.h"

#include <functional>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// Ids that come from the server go into request paths; whatever one holds, it must stay
// data inside its own segment and never move the request to another target.
class ChatRequestPaths : public ChatRepositoryFixture {
protected:
    // The error a call ended with; none when it succeeded.
    std::optional<ApiError> failureOf(const std::function<QCoro::Task<>()>& call) {
        try {
            runTask(call());
        } catch (const ApiError& error) {
            return error;
        }
        return std::nullopt;
    }
    QStringList receivedPaths() {
        QStringList paths;
        for (const auto& request : backend.received()) {
            paths << request.path;
        }
        return paths;
    }
};

TEST_F(ChatRequestPaths, AnIdThatLooksLikeAPathReachesTheBackendAsOneSegment) {
    ChatsApi api(client, time);
    const QString room = u"/v1/chats/%1/messages/"_s.arg(directRoom);
    const struct {
        const char* what;
        QString id;
        QString sent;
    } ids[] = {
        {"climbing out to another endpoint", u"../../me"_s, u"..%2F..%2Fme"_s},
        {"a query and a fragment", u"m?limit=1#x"_s, u"m%3Flimit%3D1%23x"_s},
        {"a percent sign and a blank", u"50% off"_s, u"50%25%20off"_s},
        {"letters beyond ASCII", u"ид"_s, u"%D0%B8%D0%B4"_s},
    };
    for (const auto& item : ids) {
        SCOPED_TRACE(item.what);
        backend.clearReceived();
        const std::optional<ApiError> deleted =
            failureOf([&]() -> QCoro::Task<> { co_await api.deleteMessage(directRoom, item.id, CancelToken()); });
        const std::optional<ApiError> reads =
            failureOf([&]() -> QCoro::Task<> { co_await api.fetchMessageReads(directRoom, item.id, CancelToken()); });
        // The message endpoints themselves answered: they looked the whole id up.
        for (const std::optional<ApiError>& error : {deleted, reads}) {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->code(), u"MESSAGE_NOT_FOUND"_s);
        }
        EXPECT_EQ(receivedPaths(), (QStringList{room + item.sent + u"/delete"_s, room + item.sent + u"/reads"_s}));
    }
}

TEST_F(ChatRequestPaths, AnIdOfOnlyDotsNeverLeavesTheClient) {
    ChatsApi api(client, time);
    for (const QString& id : {u"."_s, u".."_s}) {
        backend.clearReceived();
        const std::optional<ApiError> refused =
            failureOf([&]() -> QCoro::Task<> { co_await api.deleteMessage(directRoom, id, CancelToken()); });
        ASSERT_TRUE(refused.has_value()) << id.toStdString();
        EXPECT_EQ(refused->kind(), ApiErrorKind::unknown);
        EXPECT_EQ(receivedPaths(), QStringList()) << id.toStdString();
    }
}

} // namespace
} // namespace ravolin::test
