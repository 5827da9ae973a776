/*
 * Lays out a page's header as one row: the leading control, a column with the eyebrow over the
 * title, and the actions. The constructor builds the whole layout; the setters afterwards change
 * only the two texts, which exist from the start even when empty.
 */
#include "core/ui/page_header_bar.h"

#include "core/ui/themed_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Space above the row.
constexpr int kTopGap = 23;
// Left and right margin of the row.
constexpr int kSideMargin = 20;
// Least height of the row.
constexpr int kMinRowHeight = 60;
// Gap between the leading control, the texts and the actions, and between actions.
constexpr int kGap = 8;

} // namespace

PageHeaderBar::PageHeaderBar(const QString& title, const QString& eyebrow, const QList<QWidget*>& actions,
                             QWidget* leading, QWidget* parent)
    : QWidget(parent),
      m_title(new ThemedText(title, TextStyle(26, QFont::ExtraBold, -1.1, 1.1), PaletteRole::textPrimary, this)),
      m_eyebrow(new ThemedText(eyebrow, TextStyle(11, QFont::ExtraBold, 1.7), PaletteRole::accent, this)) {
    // The height stays at the size hint, which is at least 23 + 60 = 83 px.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_eyebrow->setUpperCase(true);
    m_eyebrow->setVisible(!eyebrow.isEmpty());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSideMargin, kTopGap, kSideMargin, 0);
    auto* rowHolder = new QWidget;
    rowHolder->setMinimumHeight(kMinRowHeight);
    auto* row = new QHBoxLayout(rowHolder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    if (leading) {
        row->addWidget(leading, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // This stretch and the one below the title centre the texts in the row's height.
    texts->addStretch(1);
    texts->addWidget(m_eyebrow);
    texts->addWidget(m_title);
    texts->addStretch(1);
    // The only stretch in the row: the texts take the spare width and push the actions to the
    // right edge.
    row->addLayout(texts, 1);
    for (QWidget* action : actions) {
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    outer->addWidget(rowHolder);
}

void PageHeaderBar::setTitle(const QString& title) {
    m_title->setText(title);
}

void PageHeaderBar::setEyebrow(const QString& eyebrow) {
    m_eyebrow->setText(eyebrow);
    // Same rule as in the constructor: a hidden eyebrow takes no space, so the title is centred
    // alone.
    m_eyebrow->setVisible(!eyebrow.isEmpty());
}

} // namespace ravolin
