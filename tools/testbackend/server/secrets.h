#pragma once

#include <QByteArray>
#include <QString>

namespace ravolin::testbackend {

// Random bytes in a token, a salt or a code.
inline constexpr int kSecretBytes = 32;

// count bytes from the system's secure random source.
QByteArray randomBytes(int count);
// prefix + bytes random bytes in URL-safe base64: tokens, codes and ids handed to clients.
QString randomText(const QString& prefix, int bytes = kSecretBytes);
// What the backend keeps of a token: its SHA-256, never the token itself.
QByteArray tokenHash(const QString& token);
// What the backend keeps of a password: a salted PBKDF2 digest.
QByteArray passwordDigest(const QString& password, const QByteArray& salt);

} // namespace ravolin::testbackend
