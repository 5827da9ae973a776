/*
 * Draws the small pieces the group screens are made of: a labelled action button, an icon on a
 * disc and a role pill. Each takes its colours from the palette while painting and works out its
 * own size, so a layout can place it without further settings. The button's look also depends on
 * whether it has a tap action.
 */
#include "features/chat/ui/group_info_parts.h"

#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"

#include <QFontMetrics>
#include <QPainter>

namespace ravolin {

namespace {

// Side of the action's icon square, and the icon in it.
constexpr int kActionBox = 37;
constexpr int kActionIcon = 20;
// Width of an action: room for its label under the square.
constexpr int kActionWidth = 104;

TextStyle actionLabelStyle() {
    return TextStyle(12, QFont::DemiBold);
}

TextStyle badgeStyle() {
    return TextStyle(11, QFont::Bold);
}

} // namespace

// Copies the pointers as they are; a null trailing or subtitle stands for a part the row does
// without.
PersonTileParts rowParts(QWidget* leading, const QString& title, QWidget* trailing, QWidget* subtitle) {
    PersonTileParts parts;
    parts.leading = leading;
    parts.title = title;
    parts.trailing = trailing;
    parts.subtitle = subtitle;
    return parts;
}

GroupActionButton::GroupActionButton(AppIcon icon, const QString& key, QWidget* parent) : TapTarget(parent), m_icon(icon) {
    setObjectName(key);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void GroupActionButton::setLabel(const QString& label) {
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

// The width is fixed whatever the label says; paintEvent() shortens a label that is too long for
// it.
QSize GroupActionButton::sizeHint() const {
    return {kActionWidth, kActionBox + 6 + QFontMetrics(actionLabelStyle().font()).height()};
}

void GroupActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity holds for everything painted after it, so square, icon and label fade together.
    if (!hasTapAction()) {
        painter.setOpacity(0.5);
    }
    const AppPalette& palette = AppPalette::of(this);
    const QRectF box((width() - kActionBox) / 2.0, 0, kActionBox, kActionBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accentSoft);
    painter.drawRoundedRect(box, 11, 11);
    // Insets the square by (37 - 20) / 2 = 8.5 on each side, which leaves the 20 px icon in its
    // middle.
    paintAppIcon(painter, m_icon, box.adjusted((kActionBox - kActionIcon) / 2.0, (kActionBox - kActionIcon) / 2.0,
                                               -(kActionBox - kActionIcon) / 2.0, -(kActionBox - kActionIcon) / 2.0),
                 palette.accent);
    painter.setPen(palette.textPrimary);
    painter.setFont(actionLabelStyle().font());
    const QRect text(0, kActionBox + 6, width(), height() - kActionBox - 6);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop, painter.fontMetrics().elidedText(m_label, Qt::ElideRight, width()));
}

IconDisc::IconDisc(AppIcon icon, int diameter, QWidget* parent) : QWidget(parent), m_icon(icon), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
}

void IconDisc::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accentSoft);
    painter.drawEllipse(QRectF(rect()));
    // The icon scales with the disc: a diameter of 43 gives an icon of about 20.2 with 11.4 around
    // it.
    const qreal icon = m_diameter * 0.47;
    paintAppIcon(painter, m_icon, QRectF((m_diameter - icon) / 2, (m_diameter - icon) / 2, icon, icon), palette.accent);
}

RoleBadge::RoleBadge(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setAccessibleName(text);
}

QSize RoleBadge::sizeHint() const {
    const QFontMetrics metrics(badgeStyle().font());
    // Leaves 8 px on either side of the text and 3 px above and below it, as the text is drawn
    // centred.
    return {metrics.horizontalAdvance(m_text) + 16, metrics.height() + 6};
}

void RoleBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accentSoft);
    const QRectF pill(rect());
    // A radius of half the height turns the short sides into half circles.
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(palette.accent);
    painter.setFont(badgeStyle().font());
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace ravolin
