#pragma once

#include "core/ui/user_avatar.h"

#include <QUrl>
#include <memory>

namespace ravolin {

class CachedImageLoader;

// A user's or room's avatar whose photo is a stored media item, loaded through the
// app's media image cache.
class ProfileAvatar final : public UserAvatar {
    Q_OBJECT
public:
    ProfileAvatar(std::shared_ptr<CachedImageLoader> mediaCache, qint64 colorNumber, const QString& name, qreal size,
                  QWidget* parent = nullptr);

    // The photo of media item mediaId at its signed address; an empty id shows the initials.
    void setPhotoLink(const QString& mediaId, const QUrl& signedUrl);

private:
    std::shared_ptr<CachedImageLoader> m_mediaCache;
};

} // namespace ravolin
