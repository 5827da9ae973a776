/*
 * Parses incoming socket texts into JSON objects and reports everything else as none, so callers
 * have one case to skip.
 */
#include "features/chat/data/socket_frame.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace ravolin {

std::optional<QJsonObject> decodeSocketFrame(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// The bytes are not looked at: even valid JSON in a binary frame gives none.
std::optional<QJsonObject> decodeSocketFrame(const QByteArray&) {
    return std::nullopt;
}

} // namespace ravolin
