#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravolin {

// The ICE servers handed out with a call. The credential is a secret: the text form
// leaves it out, and nothing logs it.
struct IceConfig {
    QStringList urls;
    QString username;
    QString credential;
    // Only relayed candidates may be used; false exactly when the server says "all".
    bool relayOnly = true;

    // Fails with FormatError (naming the key) on a value of the wrong type.
    static IceConfig fromJson(const QJsonObject& json);
    // None for a missing or null value; otherwise it must be an object.
    static std::optional<IceConfig> fromJsonOrNull(const QJsonValue& json);

    // "IceConfig(urls: [...], username: ..., credential: <hidden>, relayOnly: ...)".
    QString toString() const;
    bool operator==(const IceConfig&) const = default;
};

} // namespace ravolin
