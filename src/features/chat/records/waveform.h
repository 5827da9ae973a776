#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace ravolin {

// A voice message's waveform: exactly this many amplitude bytes (0 to 255).
inline constexpr int kWaveformLength = 64;

// The base64 text of a waveform; none for a value that is not a text, for a text that
// is not base64, or for one that does not decode to exactly 64 bytes.
std::optional<QByteArray> decodeWaveformText(const QString& text);
template <typename Value>
std::optional<QByteArray> decodeWaveform(const Value& value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    return decodeWaveformText(value.toString());
}
QString encodeWaveform(const QByteArray& amplitudes);

} // namespace ravolin
