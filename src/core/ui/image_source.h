#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>

namespace ravolin {

// A picture that views can load: bytes from a cache, a file or memory.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Names the picture: two sources with the same key give the same bytes.
    virtual QString key() const = 0;
    // The encoded picture; fails when it cannot be had.
    virtual QCoro::Task<QByteArray> loadBytes() const = 0;
};

// The image cache key of a media item: "media:" + its id. It names the item, not its
// signed address, which changes whenever the link is renewed.
QString mediaCacheKey(const QString& mediaId);

// Fetches pictures from the network through a disk cache. The cache key names the
// picture on its own, so a new signed address of the same picture hits the cache.
class CachedImageLoader {
public:
    virtual ~CachedImageLoader() = default;
    virtual QCoro::Task<QByteArray> fetch(const QUrl& url, const QString& cacheKey) = 0;
};

// A picture at an address, loaded through a cached image loader.
class CachedNetworkImage final : public ImageSource {
public:
    CachedNetworkImage(std::shared_ptr<CachedImageLoader> loader, QUrl url, QString cacheKey);

    QString key() const override { return m_cacheKey; }
    QCoro::Task<QByteArray> loadBytes() const override;

private:
    std::shared_ptr<CachedImageLoader> m_loader;
    QUrl m_url;
    QString m_cacheKey;
};

// A picture held in memory (a photo picked but not yet uploaded); named by a digest of
// its bytes.
class MemoryImage final : public ImageSource {
public:
    explicit MemoryImage(QByteArray bytes);

    QString key() const override { return m_key; }
    QCoro::Task<QByteArray> loadBytes() const override;

private:
    QByteArray m_bytes;
    QString m_key;
};

} // namespace ravolin
