/*
 * Converts waveform amplitudes between raw bytes and base64 text; a value that does not decode to
 * the fixed length counts as no waveform.
 */
#include "features/chat/data/waveform.h"

namespace ravolin {

std::optional<QByteArray> decodeWaveform(const QJsonValue& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString();
    // Any character outside Latin-1 could not be base64; it would turn into '?' below.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // 64 bytes take 88 base64 characters, ending in "==". Valid base64 of another length is
    // refused too, so readers can rely on the size.
    if (!decoded || decoded.decoded.size() != kWaveformLength) {
        return std::nullopt;
    }
    return decoded.decoded;
}

QString encodeWaveform(const QByteArray& amplitudes) {
    return QString::fromLatin1(amplitudes.toBase64());
}

} // namespace ravolin
