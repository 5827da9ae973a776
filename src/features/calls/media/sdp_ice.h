#pragma once

#include <QList>
#include <QString>
#include <utility>
#include <optional>

namespace ravolin {

// The ICE user fragment and password of a session description.
struct IceCredentials {
    QString ufrag;
    QString pwd;

    bool operator==(const IceCredentials&) const = default;
};

// The first "a=ice-ufrag" and "a=ice-pwd" of an SDP text; none when either is missing.
std::optional<IceCredentials> iceCredentialsOf(const QString& sdp);

// The SDP text with every "a=ice-ufrag" and "a=ice-pwd" line carrying credentials.
QString withIceCredentials(const QString& sdp, const IceCredentials& credentials);

// The SDP text with each candidate ("candidate:...") as an "a=candidate" line at the end
// of the media section of its index; candidates of a section the text lacks are left out.
QString withCandidates(const QString& sdp, const QList<std::pair<int, QString>>& candidates);

} // namespace ravolin
