#include "core/util/log.h"

#include <gtest/gtest.h>

using namespace ravolin;

TEST(LoggableText, OutsideTextCannotForgeHideOrFloodLogLines) {
    struct Case {
        QString text;
        QString logged;
    };
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const Case cases[] = {
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("EMAIL_NOT_FOUND")},
        // A new line would start a forged line of its own.
        {QStringLiteral("denied\nrefresh: new token stored"), QStringLiteral("denied?refresh: new token stored")},
        {QStringLiteral("a\r\tb\x1b[2Jc\x7f"), QStringLiteral("a??b?[2Jc?")},
        // Bidirectional overrides and zero-width characters hide what a line says.
        {QStringLiteral("x\u202Eevil\u200By\u2028z"), QStringLiteral("x?evil?y?z")},
        // Letters of any script stay.
        {QStringLiteral("Нэвтэрсэнгүй ") + smile, QStringLiteral("Нэвтэрсэнгүй ") + smile},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QStringLiteral("?x")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loggableText(c.text), c.logged) << c.text.toStdString();
    }
    EXPECT_EQ(loggableText(QString(5000, QLatin1Char('A'))).size(), kMaxLoggedTextLength);
    // A cut never leaves half of a character behind.
    const QString longSmiles = QString(kMaxLoggedTextLength - 1, QLatin1Char('a')) + smile;
    EXPECT_EQ(loggableText(longSmiles), QString(kMaxLoggedTextLength - 1, QLatin1Char('a')));
}
