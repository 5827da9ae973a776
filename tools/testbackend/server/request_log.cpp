/*
 * Keeps received requests in memory and renders them for reading with credentials masked.
 * RequestLog stores requests untouched, so header() and json() see the real values; masking
 * happens in toJson(), which hides secret headers by name and passes the body through
 * redactedBody(). That tries JSON first and falls back to form fields.
 */
#include "server/request_log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ravolin::testbackend {

namespace {

// What stands in the log's answer for a secret.
const QString kRedacted = QStringLiteral("<redacted>");
// Headers that carry credentials.
const QStringList kSecretHeaders{QStringLiteral("authorization"), QStringLiteral("proxy-authorization"),
                                 QStringLiteral("cookie")};

// A JSON value with every "password" member replaced, at any depth.
QJsonValue redacted(const QJsonValue& value) {
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        // A matching member is replaced whole, even when its value is an object or array; other
        // values are searched further down. The object is a copy, so the caller's value stays as
        // it was.
        for (auto it = object.begin(); it != object.end(); ++it) {
            it.value() = it.key().compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0 ? QJsonValue(kRedacted)
                                                                                               : redacted(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it) {
            *it = redacted(*it);
        }
        return array;
    }
    return value;
}

// The body as the log hands it out: JSON with its passwords replaced, a form with its
// "password" fields replaced, anything else as it came.
QString redactedBody(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && (document.isObject() || document.isArray())) {
        const QJsonValue clean = redacted(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
        // The JSON is written anew in compact form, so spacing can differ from what the client
        // sent.
        return QString::fromUtf8(clean.isObject() ? QJsonDocument(clean.toObject()).toJson(QJsonDocument::Compact)
                                                  : QJsonDocument(clean.toArray()).toJson(QJsonDocument::Compact));
    }
    // A body without "&" is one field and an empty body one empty field, so both survive the split
    // and join. "a=1&Password=x" becomes "a=1&password=<redacted>", with the field name in lower
    // case.
    QStringList fields = QString::fromUtf8(body).split(QLatin1Char('&'));
    for (QString& field : fields) {
        if (field.section(QLatin1Char('='), 0, 0).compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0) {
            field = QStringLiteral("password=") + kRedacted;
        }
    }
    return fields.join(QLatin1Char('&'));
}

} // namespace

std::optional<QByteArray> ReceivedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        // Header names are compared without case, and the first match wins when a header is
        // repeated.
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QJsonObject ReceivedRequest::json() const {
    // A body that fails to parse gives a null document, and object() on that, or on an array, is
    // empty.
    return QJsonDocument::fromJson(body).object();
}

QJsonObject ReceivedRequest::toJson() const {
    QJsonObject headerObject;
    for (const auto& [key, value] : headers) {
        // Lower case makes the lookup in kSecretHeaders work however the client spelled the name.
        // Repeated headers share one key here, so the last one is shown.
        const QString name = QString::fromLatin1(key).toLower();
        headerObject.insert(name, kSecretHeaders.contains(name) ? kRedacted : QString::fromLatin1(value));
    }
    return QJsonObject{{QStringLiteral("method"), method},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("query"), query},
                       {QStringLiteral("headers"), headerObject},
                       {QStringLiteral("body"), redactedBody(body)},
                       {QStringLiteral("receivedAt"), receivedAt.toString(Qt::ISODateWithMs)}};
}

void RequestLog::add(ReceivedRequest request) {
    m_requests.append(std::move(request));
}

QList<ReceivedRequest> RequestLog::received(const QString& path) const {
    if (path.isEmpty()) {
        return m_requests;
    }
    QList<ReceivedRequest> matching;
    for (const ReceivedRequest& request : m_requests) {
        if (request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

void RequestLog::clear() {
    m_requests.clear();
}

} // namespace ravolin::testbackend
