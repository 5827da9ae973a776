/*
 * Supplies encoded picture bytes under a cache key, either fetched through a shared loader or held
 * in memory.
 */
#include "core/ui/image_source.h"

#include <QCryptographicHash>

namespace ravolin {

QString mediaCacheKey(const QString& mediaId) {
    return QStringLiteral("media:") + mediaId;
}

CachedNetworkImage::CachedNetworkImage(std::shared_ptr<CachedImageLoader> loader, QUrl url, QString cacheKey)
    : m_loader(std::move(loader)), m_url(std::move(url)), m_cacheKey(std::move(cacheKey)) {}

QCoro::Task<QByteArray> CachedNetworkImage::loadBytes() const {
    // Copies: the source may go away while the fetch runs.
    auto loader = m_loader;
    const QUrl url = m_url;
    const QString key = m_cacheKey;
    co_return co_await loader->fetch(url, key);
}

// The key is hashed from m_bytes, not from the moved-out parameter, so m_bytes must stay declared
// before m_key.
MemoryImage::MemoryImage(QByteArray bytes)
    : m_bytes(std::move(bytes)),
      m_key(QStringLiteral("memory:") + QString::fromLatin1(QCryptographicHash::hash(m_bytes, QCryptographicHash::Sha256).toHex())) {}

QCoro::Task<QByteArray> MemoryImage::loadBytes() const {
    co_return m_bytes;
}

} // namespace ravolin
