#pragma once

#include <QString>
#include <optional>

namespace ravolin {

// The ICE user fragment and password of a session description.
struct IceCredentials {
    QString ufrag;
    QString pwd;

    // A fresh pair: 8 and 24 characters of the ICE character set, from the system's
    // secure random source.
    static IceCredentials generate();
    bool operator==(const IceCredentials&) const = default;
};

// The first "a=ice-ufrag" and "a=ice-pwd" of an SDP text; none when either is missing.
std::optional<IceCredentials> iceCredentialsOf(const QString& sdp);

// The SDP text with every "a=ice-ufrag" and "a=ice-pwd" line carrying credentials.
QString withIceCredentials(const QString& sdp, const IceCredentials& credentials);

} // namespace ravolin
