/*
 * Checks the record that carries a token pair and the store that keeps its refresh half.
 * Session::fromJson takes a complete record or throws FormatError, and the text form of a session
 * shows the user id alone. TokenStore writes through to a secure store, here one in memory, and
 * calls its listeners once a change has succeeded.
 */
#include "core/async/run_task.h"
#include "core/net/account_closed.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"
#include "support/memory_secure_store.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace ravolin;

namespace {

QJsonObject json(const char* text) {
    // Text that does not parse gives an empty object, so a typo in a test body looks like missing
    // keys.
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(Session, ReadsTheTokenPairAndCutsAFractionalUserId) {
    const Session session = Session::fromJson(json(R"({"accessToken": "a", "refreshToken": "r", "userId": 7, "extra": true})"));
    EXPECT_EQ(session, Session(QStringLiteral("a"), QStringLiteral("r"), 7));
    // 7.9 is cut to 7; rounding would give 8.
    EXPECT_EQ(Session::fromJson(json(R"({"accessToken": "a", "refreshToken": "r", "userId": 7.9})")).userId(), 7);
}

TEST(Session, AMissingOrMistypedKeyFailsTheWholeRecord) {
    const char* bodies[] = {
        R"({"refreshToken": "r", "userId": 7})",
        R"({"accessToken": "a", "userId": 7})",
        R"({"accessToken": "a", "refreshToken": "r"})",
        R"({"accessToken": 1, "refreshToken": "r", "userId": 7})",
        R"({"accessToken": "a", "refreshToken": null, "userId": 7})",
        R"({"accessToken": "a", "refreshToken": "r", "userId": "7"})",
        R"({"accessToken": "a", "refreshToken": "r", "userId": 1e300})",
    };
    // The first three bodies lack one key, the next three hold a value of the wrong type, null
    // included, and the last has a number no integer type can hold.
    for (const char* body : bodies) {
        EXPECT_THROW(Session::fromJson(json(body)), FormatError) << body;
    }
}

TEST(Session, TextFormsCarryNoToken) {
    const Session session(QStringLiteral("access-secret"), QStringLiteral("refresh-secret"), 42);
    EXPECT_EQ(session.toString(), QStringLiteral("Session(userId: 42)"));
    try {
        Session::fromJson(json(R"({"accessToken": "access-secret", "refreshToken": 5, "userId": 1})"));
    } catch (const FormatError& error) {
        // The refused body holds a well-formed access token, which the message must not quote.
        EXPECT_FALSE(error.message().contains(QStringLiteral("secret")));
    }
    EXPECT_EQ(toString(AccountClosed::banned), QStringLiteral("AccountClosed.banned"));
    EXPECT_EQ(toString(AccountClosed::deleted), QStringLiteral("AccountClosed.deleted"));
}

TEST(TokenStore, KeepsTheRefreshTokenUnderItsKeyAndTellsListenersAfterEachChange) {
    auto secure = std::make_shared<test::MemorySecureStore>();
    TokenStore store(secure);
    QList<std::optional<QString>> heard;
    auto unlink = store.listen([&](const std::optional<QString>& token) { heard.append(token); });

    EXPECT_EQ(runTask(store.readStoredRefreshToken()), std::nullopt);
    runTask(store.writeRefreshToken(QStringLiteral("rt-1")));
    EXPECT_EQ(secure->values, (QMap<QString, QString>{{QStringLiteral("refresh_token"), QStringLiteral("rt-1")}}));
    EXPECT_EQ(runTask(store.readStoredRefreshToken()), QStringLiteral("rt-1"));
    runTask(store.deleteRefreshToken());
    EXPECT_TRUE(secure->values.isEmpty());
    // Two changes, two entries: the written token, then nullopt for the deletion. The reads in
    // between added nothing.
    EXPECT_EQ(heard, (QList<std::optional<QString>>{QStringLiteral("rt-1"), std::nullopt}));

    // A failed change tells nobody; a removed listener hears nothing more.
    secure->failWrites = true;
    EXPECT_THROW(runTask(store.writeRefreshToken(QStringLiteral("rt-2"))), SecureStoreError);
    unlink();
    secure->failWrites = false;
    runTask(store.writeRefreshToken(QStringLiteral("rt-3")));
    // Still the two from before: rt-2 was never stored, and rt-3 was stored after unlink().
    EXPECT_EQ(heard.size(), 2);
}
