/*
 * Makes the random and hashed strings of a sign-in, all plain ASCII that fits into a query
 * unescaped.
 */
#include "features/auth/browser/sign_in_tokens.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <vector>

namespace ravolin {

namespace {

QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString randomUrlToken(int byteCount) {
    // Rounds up to whole 32-bit words: 30 bytes need 8 words, of which the last 2 bytes go unused.
    std::vector<quint32> words((byteCount + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), byteCount);
    return base64Url(bytes);
}

QString pkceCodeChallenge(const QString& codeVerifier) {
    // Hashes the verifier's text, not the random bytes behind it; the 32-byte digest gives 43
    // characters.
    return base64Url(QCryptographicHash::hash(codeVerifier.toLatin1(), QCryptographicHash::Sha256));
}

QString hashedNonce(const QString& rawNonce) {
    return QString::fromLatin1(QCryptographicHash::hash(rawNonce.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace ravolin
