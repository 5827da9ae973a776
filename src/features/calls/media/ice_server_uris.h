#pragma once

#include "platform/webrtc.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ravolin {

// The ICE servers of a configuration in the form webrtcbin takes them.
struct WebRtcBinIceServers {
    // "stun://host:port"; webrtcbin takes one.
    std::optional<QString> stunServer;
    // "turn://user:credential@host:port?transport=udp" (or "turns://"), each for
    // "add-turn-server". The user and credential are percent-escaped, so that any
    // character of theirs survives the URI. They hold the credential: never log them.
    QStringList turnServers;
};

// Converts W3C ICE server URLs ("stun:host:port", "turn:host:port?transport=tcp",
// "turns:host"). URLs of other schemes, or without a host, are skipped.
WebRtcBinIceServers webRtcBinIceServersOf(const QList<RtcIceServer>& servers);

} // namespace ravolin
