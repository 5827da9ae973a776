#include "core/json/json_object_reader.h"

#include "core/json/format_error.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace ravolin {

void failJsonRead(QLatin1StringView what, const char* problem) {
    throw FormatError(QString::fromLatin1(problem) + QLatin1StringView(": ") + what);
}

Timestamp parseTime(const QString& text, QLatin1StringView what) {
    const auto time = Timestamp::parse(text);
    if (!time) {
        failJsonRead(what, "not a time");
    }
    return *time;
}

Timestamp parseTime(QByteArrayView text, QLatin1StringView what) {
    const auto time = Timestamp::parse(text);
    if (!time) {
        failJsonRead(what, "not a time");
    }
    return *time;
}

QJsonValue parseJsonUtf8(const QByteArray& utf8) {
    // QJsonDocument takes only objects and arrays at the top; wrapping the text in a
    // list reads any JSON value (a bare null or number included) the same strict way.
    QByteArray wrapped;
    wrapped.reserve(utf8.size() + 2);
    wrapped += '[';
    wrapped += utf8;
    wrapped += ']';
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        throw FormatError(QStringLiteral("invalid JSON text"));
    }
    return document.array().at(0);
}

QJsonValue parseJsonText(const QString& text) {
    return parseJsonUtf8(text.toUtf8());
}

QJsonObject parseJsonObjectText(const QString& text, QLatin1StringView what) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw FormatError(QStringLiteral("invalid JSON text: ") + what);
    }
    if (!document.isObject()) {
        failJsonRead(what, "not an object");
    }
    return document.object();
}

} // namespace ravolin
