/*
 * Draws a tappable list row and places its texts and trailing control by hand rather than with a
 * layout. geometryFor() works out where the parts go for a width; relayout() applies that to the
 * child widgets, paintEvent() draws the icon and chevron from the same calculation, and
 * heightForWidth() reports its height. Setters whose change can move a part finish in relayout().
 * No geometry is cached, so a call of geometryFor() reflects the present texts, control and tap
 * action.
 */
#include "core/ui/list_section_row.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace ravolin {

namespace {

// Space around the row's content.
constexpr int kSidePadding = 16;
constexpr int kVerticalPadding = 10;
// The icon's rounded box, and the icon in it.
constexpr int kIconBox = 36;
constexpr int kIconSize = 20;
constexpr qreal kIconBoxRadius = 10;
// Between the icon box and the text column.
constexpr int kIconGap = 12;
// Before the value and before the trailing control.
constexpr int kEndGap = 10;
// Before the chevron: after the value when it stands at the end, else after the column.
constexpr int kChevronGapAfterValue = 4;
constexpr int kChevronGap = 10;
constexpr int kChevronWidth = 20;
// Between the lines of the text column.
constexpr int kLineGap = 2;
// The share of the row's width the value and the trailing control may each take.
constexpr qreal kEndShare = 0.4;
// The least width the title keeps beside a value at the end.
constexpr int kMinTitleSpace = 96;
// Opacity of a disabled row, and of the pressed-state overlay.
constexpr qreal kDisabledOpacity = 0.5;
constexpr double kPressedOpacity = 0.06;

TextStyle valueStyle() {
    return TextStyle(13, QFont::DemiBold);
}

} // namespace

ListSectionRow::ListSectionRow(AppIcon icon, const QString& title, QWidget* parent)
    : TapTarget(parent),
      m_icon(icon),
      m_title(new ThemedText(title, TextTheme::app().titleSmall, PaletteRole::textPrimary, this)),
      m_subtitle(new ThemedText(QString(), TextStyle(12, QFont::Medium), PaletteRole::textSecondary, this)),
      m_value(new ThemedText(QString(), valueStyle(), PaletteRole::textSecondary, this)) {
    // A parent layout asks for heightForWidth() when the policy says so; the row needs this
    // because wrapped texts make a narrow row taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    m_subtitle->hide();
    m_value->hide();
}

void ListSectionRow::setIcon(AppIcon icon) {
    m_icon = icon;
    update();
}

void ListSectionRow::setTitle(const QString& title) {
    m_title->setText(title);
    setAccessibleName(title);
    relayout();
}

void ListSectionRow::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    setAccessibleDescription(subtitle);
    relayout();
}

void ListSectionRow::setValue(const QString& value, PaletteRole role) {
    m_value->setText(value);
    m_value->setRole(role);
    m_value->setVisible(!value.isEmpty());
    relayout();
}

void ListSectionRow::setTrailing(QWidget* trailing) {
    // Without this check the delete below would destroy the very control being set.
    if (trailing == m_trailing) {
        return;
    }
    delete m_trailing;
    m_trailing = trailing;
    if (m_trailing) {
        m_trailing->setParent(this);
        m_trailing->show();
    }
    relayout();
}

void ListSectionRow::setDanger(bool danger) {
    m_danger = danger;
    m_title->setRole(danger ? PaletteRole::danger : PaletteRole::textPrimary);
    // Danger removes the chevron, which widens the text column.
    relayout();
}

bool ListSectionRow::showsChevron() const {
    return hasTapAction() && !m_trailing && !m_danger;
}

bool ListSectionRow::valueBelowTitle() const {
    return geometryFor(width()).valueBelow;
}

std::optional<int> ListSectionRow::valueWidth() const {
    if (m_value->text().isEmpty()) {
        return std::nullopt;
    }
    return m_value->sizeHint().width();
}

// Works from the right edge inwards first, leaving the tops at 0, because the text column gets the
// width that remains and the row's height depends on how the texts wrap in it. The tops are set
// once that height is known.
ListSectionRow::Geometry ListSectionRow::geometryFor(int width) const {
    Geometry geometry;
    const int content = std::max(0, width - 2 * kSidePadding);
    const int endLimit = static_cast<int>(kEndShare * content);
    const std::optional<int> measured = valueWidth();
    const bool chevron = showsChevron();
    if (measured) {
        // A trailing control is charged its full 40 % share here, whatever its real width. Example
        // at width 320 with a chevron and no control: content is 288, so the title keeps 288 - 36
        // - 12 - 10 - value - 24. A 110 px value leaves 96 and stays at the end; 111 px goes below
        // the title.
        const qreal titleSpace = content - kIconBox - kIconGap - kEndGap - *measured -
                                 (m_trailing ? kEndGap + kEndShare * content : 0) - (chevron ? kChevronWidth + kChevronGapAfterValue : 0);
        geometry.valueBelow = *measured > kEndShare * content || titleSpace < kMinTitleSpace;
    }

    // The end of the row, from the right: chevron, trailing control, value.
    int end = width - kSidePadding;
    // In the same example with the 110 px value, end starts at 304, the chevron takes 284 to 304,
    // the value 170 to 280, and the column is left 64 to 160, which is the 96 px worked out above.
    if (chevron) {
        geometry.chevron = QRect(end - kChevronWidth, 0, kChevronWidth, 0);
        end -= kChevronWidth + (measured && !geometry.valueBelow ? kChevronGapAfterValue : kChevronGap);
    }
    QSize trailingSize;
    if (m_trailing) {
        // An over-wide control is held to its share; its height is not limited, so a tall one
        // makes the row taller.
        trailingSize = m_trailing->sizeHint().boundedTo(QSize(endLimit, QWIDGETSIZE_MAX));
        geometry.trailing = QRect(end - trailingSize.width(), 0, trailingSize.width(), trailingSize.height());
        end -= trailingSize.width() + kEndGap;
    }
    int valueAtEndWidth = 0;
    if (measured && !geometry.valueBelow) {
        valueAtEndWidth = std::min(*measured, endLimit);
        geometry.value = QRect(end - valueAtEndWidth, 0, valueAtEndWidth, m_value->sizeHint().height());
        end -= valueAtEndWidth + kEndGap;
    }

    // The text column between the icon box and the end.
    const int columnLeft = kSidePadding + kIconBox + kIconGap;
    // On a very narrow row end can lie left of the column; the texts are still measured with a
    // width of 1.
    const int columnWidth = std::max(1, end - columnLeft);
    const int titleHeight = m_title->heightForWidth(columnWidth);
    int columnHeight = titleHeight;
    const int subtitleHeight = m_subtitle->text().isEmpty() ? 0 : m_subtitle->heightForWidth(columnWidth);
    if (subtitleHeight > 0) {
        columnHeight += kLineGap + subtitleHeight;
    }
    const int valueLine = m_value->sizeHint().height();
    if (geometry.valueBelow) {
        columnHeight += kLineGap + valueLine;
    }
    // The icon box sets a floor of 36 + 20 = 56 px; a tall control or wrapped texts raise it.
    const int inner = std::max({kIconBox, columnHeight, trailingSize.height(), valueAtEndWidth > 0 ? valueLine : 0});
    geometry.height = std::max(kMinTapTarget, inner + 2 * kVerticalPadding);

    const int middle = geometry.height / 2;
    geometry.icon = QRect(kSidePadding, middle - kIconBox / 2, kIconBox, kIconBox);
    int y = middle - columnHeight / 2;
    geometry.title = QRect(columnLeft, y, columnWidth, titleHeight);
    y += titleHeight;
    if (subtitleHeight > 0) {
        y += kLineGap;
        geometry.subtitle = QRect(columnLeft, y, columnWidth, subtitleHeight);
        y += subtitleHeight;
    }
    if (geometry.valueBelow) {
        geometry.value = QRect(columnLeft, y + kLineGap, columnWidth, valueLine);
    } else if (measured) {
        geometry.value.moveTop(middle - valueLine / 2);
    }
    if (m_trailing) {
        geometry.trailing.moveTop(middle - trailingSize.height() / 2);
    }
    // Without a chevron the rectangle keeps width 0 here, so isEmpty() in paintEvent() still holds
    // despite the height.
    geometry.chevron.setTop(middle - kChevronWidth / 2);
    geometry.chevron.setHeight(kChevronWidth);
    return geometry;
}

// updateGeometry() tells the parent layout that the hints may differ. The parts are placed at the
// present width at once, since new content can move them without the row being resized; if the
// height does change, resizeEvent() leads back here.
void ListSectionRow::relayout() {
    updateGeometry();
    const Geometry geometry = geometryFor(width());
    m_title->setGeometry(geometry.title);
    m_subtitle->setGeometry(geometry.subtitle);
    m_value->setGeometry(geometry.value);
    if (m_trailing) {
        m_trailing->setGeometry(geometry.trailing);
    }
    update();
}

QSize ListSectionRow::sizeHint() const {
    const int width = std::max(320, minimumSizeHint().width());
    return {width, heightForWidth(width)};
}

QSize ListSectionRow::minimumSizeHint() const {
    // 32 + 36 + 12 + 96 = 176 px wide: room for the icon and the least title, with a value or
    // trailing control left out.
    return {2 * kSidePadding + kIconBox + kIconGap + kMinTitleSpace, kMinTapTarget};
}

int ListSectionRow::heightForWidth(int width) const {
    return geometryFor(width).height;
}

void ListSectionRow::resizeEvent(QResizeEvent*) {
    relayout();
}

void ListSectionRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Half strength for the whole row, its texts and trailing control included.
        if (!isEnabled() && !m_dimmed) {
            m_dimmed = new QGraphicsOpacityEffect(this);
            m_dimmed->setOpacity(kDisabledOpacity);
            setGraphicsEffect(m_dimmed);
        } else if (isEnabled() && m_dimmed) {
            // Clearing the effect deletes it, so m_dimmed must be reset; otherwise the next
            // disabling would be skipped.
            setGraphicsEffect(nullptr);
            m_dimmed = nullptr;
        }
    }
    TapTarget::changeEvent(event);
}

// The chevron comes and goes with the tap action, and the column's width changes with it.
void ListSectionRow::tapActionChanged() {
    relayout();
}

void ListSectionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    // Painted first so that the icon box lies over the overlay.
    if (isPressed()) {
        painter.fillRect(rect(), withOpacity(palette.textPrimary, kPressedOpacity));
    }
    const Geometry geometry = geometryFor(width());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_danger ? palette.dangerSoft : palette.accentSoft);
    painter.drawRoundedRect(QRectF(geometry.icon), kIconBoxRadius, kIconBoxRadius);
    // (36 - 20) / 2 = 8 px on each side centres the icon in its box.
    const qreal inset = (kIconBox - kIconSize) / 2.0;
    paintAppIcon(painter, m_icon, QRectF(geometry.icon).adjusted(inset, inset, -inset, -inset),
                 m_danger ? palette.danger : palette.accent);
    if (!geometry.chevron.isEmpty()) {
        paintAppIcon(painter, AppIcon::chevronRight, QRectF(geometry.chevron), palette.textSecondary);
    }
}

} // namespace ravolin
