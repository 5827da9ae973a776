/*
 * Prefixes a media id, so that 42 becomes media:42.
 */
#include "features/media/media_cache_key.h"

namespace ravolin {

QString mediaCacheKey(const QString& mediaId) {
    return QStringLiteral("media:") + mediaId;
}

} // namespace ravolin
