#include "server/secrets.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <vector>

namespace ravolin::testbackend {

namespace {
// PBKDF2 rounds of a stored password.
constexpr int kPasswordRounds = 10000;
} // namespace

QByteArray randomBytes(int count) {
    // The generator fills whole 32-bit words: round up, then cut, so no byte stays unset.
    std::vector<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char*>(words.data()), count);
}

QString randomText(const QString& prefix, int bytes) {
    return prefix +
           QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray tokenHash(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray passwordDigest(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, kPasswordRounds,
                                              kSecretBytes);
}

} // namespace ravolin::testbackend
