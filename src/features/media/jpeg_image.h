#pragma once

#include <QByteArray>

namespace ravolin {

// A JPEG without metadata whose size is that of its frame header. Made only by
// fromBytes, so the size always matches the bytes.
class JpegImage {
public:
    // bytes stripped of their metadata and measured; a JPEG whose structure does not
    // read, or that has no frame size before its first scan, fails with ImageUnreadable.
    static JpegImage fromBytes(const QByteArray& bytes);

    const QByteArray& bytes() const { return m_bytes; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int longSide() const { return std::max(m_width, m_height); }

private:
    JpegImage(QByteArray bytes, int width, int height) : m_bytes(std::move(bytes)), m_width(width), m_height(height) {}

    QByteArray m_bytes;
    int m_width;
    int m_height;
};

} // namespace ravolin
