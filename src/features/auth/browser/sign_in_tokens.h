#pragma once

#include <QByteArray>
#include <QString>

namespace ravolin {

// byteCount bytes from the system's secure random source as base64url without "="
// padding: 32 bytes give 43 characters, 64 give 86. Used for states, PKCE verifiers
// and nonces, which must not be guessable.
QString randomUrlToken(int byteCount);

// The PKCE "S256" challenge of a code verifier: the SHA-256 digest of its ASCII bytes,
// base64url without padding.
QString pkceCodeChallenge(const QString& codeVerifier);

// The nonce an Apple authorisation carries: the lower-case hexadecimal SHA-256 digest of
// the raw nonce's UTF-8 bytes. The raw nonce itself goes only to the identity service.
QString hashedNonce(const QString& rawNonce);

} // namespace ravolin
