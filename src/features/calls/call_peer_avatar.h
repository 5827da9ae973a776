#pragma once

#include "features/calls/call_peer.h"

#include <memory>
#include <optional>

namespace ravolin {

class ImageSource;
class ProviderContainer;

// The avatar picture of a call's peer, loaded through the app's media image cache;
// none without a peer or an avatar address. Its cache key is the address without its
// query (where it parses), so that addresses signed anew share one cache entry.
std::shared_ptr<const ImageSource> callPeerAvatarImage(ProviderContainer& container, const std::optional<CallPeer>& peer);

} // namespace ravolin
