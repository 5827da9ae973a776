#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace ravolin {

// One incoming chat socket event as a JSON object: a text that holds a JSON object
// gives it; any other JSON value, a text that is not JSON, and a binary frame give none.
std::optional<QJsonObject> decodeSocketFrame(const QString& text);
std::optional<QJsonObject> decodeSocketFrame(const QByteArray& binary);

} // namespace ravolin
