#include "features/auth/browser/sign_in_tokens.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace ravolin {
namespace {

TEST(SignInTokens, ThePkceChallengeOfTheStandardsExampleVerifier) {
    EXPECT_EQ(pkceCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(SignInTokens, RandomTokensAreUnpaddedBase64UrlOfTheirLengthAndNeverRepeat) {
    const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]+$"));
    for (const auto& [bytes, characters] : {std::pair{32, 43}, std::pair{64, 86}}) {
        QSet<QString> seen;
        for (int i = 0; i < 100; ++i) {
            const QString token = randomUrlToken(bytes);
            EXPECT_EQ(token.size(), characters);
            EXPECT_TRUE(base64Url.match(token).hasMatch()) << token.toStdString();
            seen.insert(token);
        }
        EXPECT_EQ(seen.size(), 100);
    }
}

} // namespace
} // namespace ravolin
