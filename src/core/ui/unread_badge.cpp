#include "core/ui/unread_badge.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"

#include <QEvent>
#include <QPainter>

namespace ravolin {

namespace {

// Counts above this show as "99+".
constexpr int kLargestShownCount = 99;
// Least height and width of a normal badge, and of a compact one (ring included).
constexpr int kNormalSide = 19;
constexpr int kCompactSide = 18;
// Text padding at each side of a normal and of a compact badge.
constexpr int kNormalPadding = 6;
constexpr int kCompactPadding = 4;
// The ring of a compact badge, in the surface colour.
constexpr qreal kCompactRing = 2;

TextStyle badgeStyle() {
    return TextStyle(11, QFont::Bold);
}

} // namespace

UnreadBadge::UnreadBadge(int count, bool compact, QWidget* parent)
    : QWidget(parent), m_count(count), m_compact(compact) {
    setFont(badgeStyle().font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh();
}

QString UnreadBadge::badgeText(int count) {
    if (count < 1) {
        return {};
    }
    return count > kLargestShownCount ? QStringLiteral("99+") : QString::number(count);
}

void UnreadBadge::setCount(int count) {
    if (count != m_count) {
        m_count = count;
        refresh();
    }
}

void UnreadBadge::setCompact(bool compact) {
    m_compact = compact;
    refresh();
}

void UnreadBadge::setSemanticLabel(std::optional<QString> label) {
    m_semanticLabel = std::move(label);
    refresh();
}

void UnreadBadge::refresh() {
    const bool shown = m_count >= 1;
    setObjectName(shown ? QStringLiteral("badge") : QString());
    if (!shown) {
        m_hiddenForCount = true;
        hide();
    } else if (m_hiddenForCount && parentWidget()) {
        // Shown only inside a parent: without one, show() would open a window.
        m_hiddenForCount = false;
        show();
    }
    if (LocalizationsScope::find(this)) {
        retranslate();
    }
    updateGeometry();
    update();
}

void UnreadBadge::retranslate() {
    const QString unread = isMongolian(appLocalizationsOf(this)) ? QStringLiteral(" уншаагүй") : QStringLiteral(" unread");
    setAccessibleName(m_semanticLabel.value_or(QString::number(m_count) + unread));
}

QSize UnreadBadge::sizeHint() const {
    if (m_count < 1) {
        return {0, 0};
    }
    const int side = m_compact ? kCompactSide : kNormalSide;
    const int padding = m_compact ? kCompactPadding + static_cast<int>(kCompactRing) : kNormalPadding;
    const int textWidth = fontMetrics().horizontalAdvance(badgeText(m_count));
    return {std::max(side, textWidth + 2 * padding), side};
}

bool UnreadBadge::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange && m_count >= 1 && m_hiddenForCount && parentWidget()) {
        m_hiddenForCount = false;
        show();
    }
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void UnreadBadge::paintEvent(QPaintEvent*) {
    if (m_count < 1) {
        return;
    }
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF pill = rect();
    const qreal radius = pill.height() / 2;
    painter.setPen(Qt::NoPen);
    if (m_compact) {
        painter.setBrush(palette.surface);
        painter.drawRoundedRect(pill, radius, radius);
        pill.adjust(kCompactRing, kCompactRing, -kCompactRing, -kCompactRing);
    }
    painter.setBrush(palette.button);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setPen(palette.onButton);
    painter.setFont(font());
    painter.drawText(pill, Qt::AlignCenter, badgeText(m_count));
}

} // namespace ravolin
