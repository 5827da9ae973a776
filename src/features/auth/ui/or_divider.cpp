/*
 * Centres a word between two equal stretches and paints a rule on each side of it. The rules are
 * measured from the word's current geometry, so they follow its width when the language changes.
 */
#include "features/auth/ui/or_divider.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/ui/themed_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace ravolin {

namespace {

// Gap between the word and each rule.
constexpr int kWordGap = 12;
// Height of the row.
constexpr int kRowHeight = 24;

} // namespace

OrDivider::OrDivider(QWidget* parent)
    : QWidget(parent), m_word(new ThemedText(QStringLiteral("or"), TextTheme::app().labelMedium, PaletteRole::textSecondary, this)) {
    setObjectName(QStringLiteral("orDivider"));
    setFixedHeight(kRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addSpacing(kWordGap);
    row->addWidget(m_word);
    row->addSpacing(kWordGap);
    row->addStretch(1);
}

bool OrDivider::event(QEvent* event) {
    // The constructor's English word stands until an event calls for texts; then the translated
    // one replaces it.
    if (needsTexts(this, event)) {
        m_word->setText(localizedText(this, QStringLiteral("or"), QStringLiteral("эсвэл")));
    }
    return QWidget::event(event);
}

void OrDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(AppPalette::of(this).border, 1));
    const qreal y = height() / 2.0;
    const QRect word = m_word->geometry();
    painter.drawLine(QPointF(0, y), QPointF(word.left() - kWordGap, y));
    // QRect::right() is the last pixel inside the word, hence the 1. A word at 100 that is 14 wide
    // has right() 113: the left rule ends at 88 and this one starts at 126.
    painter.drawLine(QPointF(word.right() + 1 + kWordGap, y), QPointF(width(), y));
}

} // namespace ravolin
