#pragma once

#include <QString>
#include <optional>

namespace ravolin {

// The other party of a call as the call UI shows it.
struct CallPeer {
    qint64 userId = 0;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    bool deleted = false;

    // The caller known by id alone: no name, no avatar, not deleted.
    static CallPeer ofUserId(qint64 userId) { return CallPeer{userId, std::nullopt, std::nullopt, false}; }

    QString toString() const;
    bool operator==(const CallPeer&) const = default;
};

} // namespace ravolin
