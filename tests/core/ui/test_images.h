#pragma once

#include "core/async/completer.h"
#include "core/ui/image_source.h"
#include "core/util/error.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

namespace ravolin::test {

// PNG bytes of a w by h picture in one colour.
inline QByteArray pngBytes(int width, int height, const QColor& color = QColor(0x40, 0x80, 0xC0)) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture held in memory.
class BytesImageSource final : public ImageSource {
public:
    BytesImageSource(QString key, QByteArray bytes) : m_key(std::move(key)), m_bytes(std::move(bytes)) {}
    QString key() const override { return m_key; }
    QCoro::Task<QByteArray> loadBytes() const override { co_return m_bytes; }

private:
    QString m_key;
    QByteArray m_bytes;
};

// A picture whose bytes arrive when the test says so.
class GatedImageSource final : public ImageSource {
public:
    explicit GatedImageSource(QString key) : m_key(std::move(key)) {}
    QString key() const override { return m_key; }
    QCoro::Task<QByteArray> loadBytes() const override {
        auto gate = m_gate;
        co_return co_await gate.future();
    }
    void open(const QByteArray& bytes) const { m_gate.complete(bytes); }

private:
    QString m_key;
    Completer<QByteArray> m_gate;
};

// A picture that cannot be had.
class FailingImageSource final : public ImageSource {
public:
    QString key() const override { return QStringLiteral("failing"); }
    QCoro::Task<QByteArray> loadBytes() const override {
        throw StateError(QStringLiteral("no such picture"));
        co_return QByteArray();
    }
};

} // namespace ravolin::test
