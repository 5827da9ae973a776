#include "features/chat/records/waveform.h"

namespace ravolin {

std::optional<QByteArray> decodeWaveformText(const QString& text) {
    // A character outside ASCII is never base64 (toLatin1 below would hide it as "?").
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kWaveformLength) {
        return std::nullopt;
    }
    return decoded.decoded;
}

QString encodeWaveform(const QByteArray& amplitudes) {
    return QString::fromLatin1(amplitudes.toBase64());
}

} // namespace ravolin
