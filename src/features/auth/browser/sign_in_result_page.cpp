/*
 * Builds the result page as one string with its style inline, so it refers to nothing more that
 * the listener would have to serve.
 */
#include "features/auth/browser/sign_in_result_page.h"

#include <QString>

namespace ravolin {

QByteArray signInResultPage(bool signedIn) {
    const QString heading = signedIn ? QStringLiteral("Нэвтэрлээ. Ravolin руу буцна уу.") : QStringLiteral("Нэвтэрсэнгүй.");
    const QString text = signedIn ? QStringLiteral("Signed in. Return to Ravolin.") : QStringLiteral("Sign-in was cancelled.");
    // UTF-8 has to match both the meta tag here and the Content-Type header the listener sends.
    return (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Ravolin</title></head>\n"
                           "<body style=\"font-family: sans-serif; text-align: center; margin: 0; padding-top: 20vh;\">\n<h2>") +
            heading + QStringLiteral("</h2>\n<p>") + text + QStringLiteral("</p>\n</body></html>\n"))
        .toUtf8();
}

} // namespace ravolin
