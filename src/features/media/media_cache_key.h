#pragma once

#include <QString>

namespace ravolin {

// The image cache key of a media item: "media:" + its id. It names the item, not its
// signed address, which changes whenever the link is renewed.
QString mediaCacheKey(const QString& mediaId);

} // namespace ravolin
