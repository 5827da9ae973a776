/*
 * Turns a peer's avatar address into a network image backed by the media cache, or into null when
 * there is no address.
 */
#include "features/calls/call_peer_avatar.h"

#include "core/state/provider_container.h"
#include "core/ui/image_source.h"
#include "features/media/media_cache_manager.h"

#include <QUrl>

namespace ravolin {

std::shared_ptr<const ImageSource> callPeerAvatarImage(ProviderContainer& container, const std::optional<CallPeer>& peer) {
    if (!peer || !peer->avatarUrl || peer->avatarUrl->isEmpty()) {
        return nullptr;
    }
    const QString address = *peer->avatarUrl;
    QUrl url(address, QUrl::StrictMode);
    QString key = address;
    // The strict parse decides the cache key alone: an address that fails it is its own key. The
    // image still loads from the whole address, query included.
    if (url.isValid()) {
        QUrl withoutQuery = url;
        withoutQuery.setQuery(QString(QLatin1StringView("")));
        key = withoutQuery.toString();
    }
    return std::make_shared<CachedNetworkImage>(container.read(mediaCacheManagerProvider), QUrl(address), key);
}

} // namespace ravolin
