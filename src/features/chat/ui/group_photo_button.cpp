/*
 * Paints a round button with either the chosen photo, cropped to the circle, or an add-photo icon.
 * setPhoto() stores the image and asks for a repaint, which reads it together with the tap action
 * and the palette.
 */
#include "features/chat/ui/group_photo_button.h"

#include "core/theme/app_palette.h"
#include "core/ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace ravolin {

GroupPhotoButton::GroupPhotoButton(int diameter, QWidget* parent) : TapTarget(parent), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// A null image brings back the icon.
void GroupPhotoButton::setPhoto(const QImage& photo) {
    m_photo = photo;
    update();
}

void GroupPhotoButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!hasTapAction()) {
        painter.setOpacity(0.5);
    }
    const AppPalette& palette = AppPalette::of(this);
    const QRectF circle(0, 0, m_diameter, m_diameter);
    QPainterPath clip;
    clip.addEllipse(circle);
    if (m_photo.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.fieldFill);
        painter.drawPath(clip);
        const qreal icon = m_diameter * 0.4;
        paintAppIcon(painter, AppIcon::addPhoto, QRectF((m_diameter - icon) / 2, (m_diameter - icon) / 2, icon, icon), palette.accent);
        return;
    }
    painter.setClipPath(clip);
    // Scaled in device pixels to stay sharp on dense screens, and by expanding so that the shorter
    // side still fills the circle. At diameter 100 and ratio 2, a 600x300 photo becomes 400x200,
    // and source takes the middle 200x200 from x = 100.
    const QImage cover = m_photo.scaled(m_diameter * devicePixelRatio(), m_diameter * devicePixelRatio(), Qt::KeepAspectRatioByExpanding,
                                        Qt::SmoothTransformation);
    const QRectF source((cover.width() - m_diameter * devicePixelRatio()) / 2, (cover.height() - m_diameter * devicePixelRatio()) / 2,
                        m_diameter * devicePixelRatio(), m_diameter * devicePixelRatio());
    painter.drawImage(circle, cover, source);
}

} // namespace ravolin
