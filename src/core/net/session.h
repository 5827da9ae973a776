#pragma once

#include <QJsonObject>
#include <QString>

namespace ravolin {

// The backend's token pair and the user it belongs to.
class Session {
public:
    Session(QString accessToken, QString refreshToken, qint64 userId);

    // Reads {"accessToken", "refreshToken", "userId"}; a missing or mistyped key fails
    // with FormatError. A fractional user id is cut to its whole part.
    static Session fromJson(const QJsonObject& json);

    const QString& accessToken() const { return m_accessToken; }
    const QString& refreshToken() const { return m_refreshToken; }
    qint64 userId() const { return m_userId; }

    // "Session(userId: 7)": the tokens never appear in it.
    QString toString() const;

    bool operator==(const Session& other) const = default;

private:
    QString m_accessToken;
    QString m_refreshToken;
    qint64 m_userId;
};

} // namespace ravolin
