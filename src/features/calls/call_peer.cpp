/*
 * Gives a call's peer a text form that names its four fields with their values, id first, through
 * RecordText.
 */
#include "features/calls/call_peer.h"

#include "core/util/record_text.h"

namespace ravolin {

using namespace Qt::StringLiterals;

QString CallPeer::toString() const {
    return RecordText("CallPeer"_L1)
        .field("userId"_L1, userId)
        .field("displayName"_L1, displayName)
        .field("avatarUrl"_L1, avatarUrl)
        .field("deleted"_L1, deleted)
        .text();
}

} // namespace ravolin
