#pragma once

#include "core/async/completer.h"
#include "core/ui/image_source.h"
#include "core/util/error.h"

#include <QHashFunctions>
#include <QImage>
#include <QSize>
#include <memory>

namespace ravolin {

// The bytes of a picture are not an image this build can decode.
class ImageUndecodable : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("ImageUndecodable"); }
};

// Names one decoded size of one picture.
struct ResizedImageKey {
    QString innerKey;
    int cap = 0;

    bool operator==(const ResizedImageKey&) const = default;
};

inline size_t qHash(const ResizedImageKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.innerKey, key.cap);
}

// Decodes pictures no larger than they are shown: the shorter side is capped at cap
// pixels (never enlarged). Views that show the same picture at the same cap share one
// decoded image, which is dropped once no view holds it.
class ResizedImageProvider {
public:
    ResizedImageProvider(std::shared_ptr<const ImageSource> inner, int cap);

    ResizedImageKey key() const;
    SharedFuture<std::shared_ptr<const QImage>> load() const;

    // The decoded size of a picture of size full.
    static QSize targetSize(const QSize& full, int cap);
    // The picture decoded at its target size; a null image when the bytes do not decode.
    static QImage decode(const QByteArray& bytes, int cap);
    // How many decoded pictures are held or loading.
    static int cachedCount();

    bool operator==(const ResizedImageProvider& other) const { return key() == other.key(); }

private:
    std::shared_ptr<const ImageSource> m_inner;
    int m_cap;
};

} // namespace ravolin
