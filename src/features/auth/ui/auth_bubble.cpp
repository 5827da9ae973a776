#include "features/auth/ui/auth_bubble.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/ui/shadow_painter.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ravolin {

namespace {

// Fill of the circle from its top-left to its bottom-right, light and dark.
constexpr double kLightFillStart = 0.85;
constexpr double kLightFillEnd = 0.30;
constexpr double kDarkFillStart = 0.04;
constexpr double kDarkFillEnd = 0.015;
// Outline width, and its opacity: white in light, the accent in dark.
constexpr qreal kOutlineWidth = 1.5;
constexpr double kLightOutlineOpacity = 0.90;
constexpr double kDarkOutlineOpacity = 0.10;
// The dark theme's shadow: accent opacity, drop and blur as parts of the diameter.
constexpr double kShadowOpacity = 0.06;
constexpr qreal kShadowDropPart = 1.0 / 20;
constexpr qreal kShadowBlurPart = 1.0 / 5;
// Box blur passes that together come close to a Gaussian.
constexpr int kBlurPasses = 3;

int blurBoxRadius(qreal radius) {
    return static_cast<int>(std::lround(radius / std::sqrt(static_cast<double>(kBlurPasses))));
}

// Widest window whose sums the reciprocal below divides exactly: a sum of 8-bit values
// over a window w stays under 256 w, and the multiply's error stays under 1 / w while
// 256 w * w < 2^32.
constexpr int kExactReciprocalWindow = 4096;

// Divides a window's channel sums by the window, rounding down: a multiply by the
// reciprocal, as exact as the division it stands for, which was the blur's dearest step.
class WindowDivisor {
public:
    explicit WindowDivisor(int window)
        : m_window(window), m_reciprocal(window < kExactReciprocalWindow ? (std::uint64_t(1) << 32) / window + 1 : 0) {}

    int operator()(int sum) const {
        return m_reciprocal ? static_cast<int>((std::uint64_t(sum) * m_reciprocal) >> 32) : sum / m_window;
    }

private:
    int m_window;
    std::uint64_t m_reciprocal;
};

void boxBlurLine(QRgb* line, int length, int stride, int radius, std::vector<QRgb>& scratch) {
    const int window = 2 * radius + 1;
    // The line with radius clear pixels before it and radius + 1 after: the window never
    // leaves it, so no step asks whether it stands outside the line.
    scratch.assign(static_cast<std::size_t>(length + window), QRgb(0));
    for (int i = 0; i < length; ++i) {
        scratch[radius + i] = line[i * stride];
    }
    const WindowDivisor divide(window);
    int alpha = 0, red = 0, green = 0, blue = 0;
    for (int i = 0; i < window; ++i) {
        alpha += qAlpha(scratch[i]);
        red += qRed(scratch[i]);
        green += qGreen(scratch[i]);
        blue += qBlue(scratch[i]);
    }
    for (int i = 0; i < length; ++i) {
        line[i * stride] = qRgba(divide(red), divide(green), divide(blue), divide(alpha));
        const QRgb leaving = scratch[i];
        const QRgb entering = scratch[i + window];
        alpha += qAlpha(entering) - qAlpha(leaving);
        red += qRed(entering) - qRed(leaving);
        green += qGreen(entering) - qGreen(leaving);
        blue += qBlue(entering) - qBlue(leaving);
    }
}

// Whether every pixel is white at some opacity (each premultiplied channel equal to the
// alpha), as the light theme's bubbles are.
bool isWhiteAlone(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            if (qRed(pixel) != qAlpha(pixel) || qGreen(pixel) != qAlpha(pixel) || qBlue(pixel) != qAlpha(pixel)) {
                return false;
            }
        }
    }
    return true;
}

// A white picture's channels all blur as its alpha does: one channel is summed instead of four.
void blurWhiteAlone(QImage& image, int boxRadius) {
    QImage alpha(image.size(), QImage::Format_Alpha8);
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* to = alpha.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            to[x] = static_cast<uchar>(qAlpha(from[x]));
        }
    }
    boxBlurAlpha(alpha, boxRadius, kBlurPasses);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* from = alpha.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            to[x] = qRgba(from[x], from[x], from[x], from[x]);
        }
    }
}

} // namespace

void blurImage(QImage& image, qreal radius) {
    const int boxRadius = blurBoxRadius(radius);
    if (boxRadius < 1 || image.isNull()) {
        return;
    }
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (isWhiteAlone(image)) {
        blurWhiteAlone(image, boxRadius);
        return;
    }
    std::vector<QRgb> scratch;
    const int width = image.width();
    const int height = image.height();
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    const int stride = static_cast<int>(image.bytesPerLine() / sizeof(QRgb));
    for (int pass = 0; pass < kBlurPasses; ++pass) {
        for (int y = 0; y < height; ++y) {
            boxBlurLine(pixels + y * stride, width, 1, boxRadius, scratch);
        }
        for (int x = 0; x < width; ++x) {
            boxBlurLine(pixels + x, height, stride, boxRadius, scratch);
        }
    }
}

AuthBubblePicture::AuthBubblePicture(qreal diameter, qreal blurRadius) : m_diameter(diameter), m_blur(blurRadius) {}

int AuthBubblePicture::margin(bool dark) const {
    const qreal shadow = dark ? m_diameter * (kShadowDropPart + kShadowBlurPart) : 0;
    return static_cast<int>(std::ceil(std::max(shadow, 0.0) + m_blur * 2 + kOutlineWidth));
}

bool AuthBubblePicture::needsLayer(bool dark) const {
    return dark || blurBoxRadius(m_blur) >= 1;
}

void AuthBubblePicture::drawCircle(QPainter& painter, const QRectF& circle, const AppPalette& palette, bool dark) {
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(circle.topLeft(), circle.bottomRight());
    fill.setColorAt(0, withOpacity(Qt::white, dark ? kDarkFillStart : kLightFillStart));
    fill.setColorAt(1, withOpacity(Qt::white, dark ? kDarkFillEnd : kLightFillEnd));
    painter.setBrush(fill);
    const QColor outline = dark ? withOpacity(palette.accent, kDarkOutlineOpacity)
                                : withOpacity(Qt::white, kLightOutlineOpacity);
    painter.setPen(QPen(outline, kOutlineWidth));
    painter.drawEllipse(circle.adjusted(kOutlineWidth / 2, kOutlineWidth / 2, -kOutlineWidth / 2, -kOutlineWidth / 2));
}

QImage AuthBubblePicture::render(const AppPalette& palette, bool dark) const {
    const int margin = this->margin(dark);
    const int side = static_cast<int>(std::ceil(m_diameter)) + 2 * margin;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF circle(margin, margin, m_diameter, m_diameter);
    if (dark) {
        QImage shadow(image.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter painter(&shadow);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(palette.accent, kShadowOpacity));
            painter.drawEllipse(circle.translated(0, m_diameter * kShadowDropPart));
        }
        blurImage(shadow, m_diameter * kShadowBlurPart);
        QPainter painter(&image);
        painter.drawImage(0, 0, shadow);
    }
    {
        QPainter painter(&image);
        drawCircle(painter, circle, palette, dark);
    }
    if (m_blur > 0) {
        blurImage(image, m_blur);
    }
    return image;
}

QImage AuthBubblePicture::layer(const AppPalette& palette, bool dark) const {
    // Blurring is the dearest part of an auth page's paint: each look is made once. Only
    // the dark theme's shadow and outline take the accent.
    struct Key {
        qreal diameter;
        qreal blur;
        bool dark;
        QRgb accent;
        bool operator==(const Key&) const = default;
    };
    static std::vector<std::pair<Key, QImage>> made;
    // A handful of bubbles in two themes; a change of accent starts afresh.
    constexpr std::size_t kMostLooks = 32;
    const Key key{m_diameter, m_blur, dark, dark ? palette.accent.rgba() : QRgb(0)};
    for (const auto& [at, image] : made) {
        if (at == key) {
            return image;
        }
    }
    if (made.size() >= kMostLooks) {
        made.clear();
    }
    made.emplace_back(key, render(palette, dark));
    return made.back().second;
}

void AuthBubblePicture::paint(QPainter& painter, QPointF circleTopLeft, const AppPalette& palette, bool dark) const {
    if (!needsLayer(dark)) {
        // A sharp light bubble is a plain circle: drawn where it stands, with no picture to fill.
        painter.save();
        drawCircle(painter, QRectF(circleTopLeft, QSizeF(m_diameter, m_diameter)), palette, dark);
        painter.restore();
        return;
    }
    const int margin = this->margin(dark);
    painter.drawImage(circleTopLeft - QPointF(margin, margin), layer(palette, dark));
}

AuthBubble::AuthBubble(qreal diameter, qreal blurRadius, QWidget* parent)
    : QWidget(parent), m_picture(diameter, blurRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    m_circle = QRectF(0, 0, diameter, diameter);
}

void AuthBubble::setCircleGeometry(const QRectF& circle) {
    m_circle = circle;
    place();
}

void AuthBubble::place() {
    const int margin = m_picture.margin(AppTheme::of(this).isDark());
    setGeometry(m_circle.toAlignedRect().adjusted(-margin, -margin, margin, margin));
}

bool AuthBubble::event(QEvent* event) {
    // The dark theme's shadow needs more room than the light theme's bubble.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        place();
    }
    return QWidget::event(event);
}

void AuthBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int margin = m_picture.margin(AppTheme::of(this).isDark());
    const QPointF offset = m_circle.topLeft() - QPointF(m_circle.toAlignedRect().topLeft());
    m_picture.paint(painter, QPointF(margin, margin) + offset, AppPalette::of(this), AppTheme::of(this).isDark());
}

} // namespace ravolin
