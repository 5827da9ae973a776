/*
 * Shows a stored media item as an avatar's photo, telling photos apart by a key made from the
 * media id and not from the signed address, which may change for the same picture.
 */
#include "core/ui/profile_avatar.h"

#include "core/ui/image_source.h"

namespace ravolin {

ProfileAvatar::ProfileAvatar(std::shared_ptr<CachedImageLoader> mediaCache, qint64 colorNumber, const QString& name,
                             qreal size, QWidget* parent)
    : UserAvatar(colorNumber, name, size, parent), m_mediaCache(std::move(mediaCache)) {}

void ProfileAvatar::setPhotoLink(const QString& mediaId, const QUrl& signedUrl) {
    if (mediaId.isEmpty() || !m_mediaCache) {
        setPhoto(nullptr);
        return;
    }
    const QString key = mediaCacheKey(mediaId);
    if (photo() && photo()->key() == key && shownPicture()) {
        // A renewed link of a picture already shown: nothing to load.
        return;
    }
    // Also reached when the key is the same but no picture shows yet, so that the load can use the
    // newer address.
    setPhoto(std::make_shared<CachedNetworkImage>(m_mediaCache, signedUrl, key));
}

} // namespace ravolin
