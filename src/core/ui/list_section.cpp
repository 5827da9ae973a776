/*
 * Builds a card holding one column, in which the optional title and then the rows are stacked. The
 * constructor sends its initial rows through addRow(), so rows given later get the same dividers;
 * m_column must therefore exist before that loop runs.
 */
#include "core/ui/list_section.h"

#include "core/ui/card_box.h"
#include "core/ui/divider.h"
#include "core/ui/themed_text.h"

#include <QVBoxLayout>

namespace ravolin {

namespace {

// Corner radius of the section's card.
constexpr qreal kRadius = 20;

} // namespace

ListSection::ListSection(const QString& title, const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    if (!title.isEmpty()) {
        m_title = new ThemedText(title, TextStyle(14, QFont::ExtraBold), PaletteRole::textPrimary);
        m_title->setContentsMargins(0, 0, 0, 0);
        auto* titleRow = new QVBoxLayout;
        titleRow->setContentsMargins(16, 14, 16, 6);
        titleRow->addWidget(m_title);
        m_column->addLayout(titleRow);
    }
    m_card = new CardBox(content, QMargins(0, 0, 0, 0), kRadius);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    for (QWidget* row : rows) {
        addRow(row);
    }
}

void ListSection::addRow(QWidget* row) {
    // m_rowCount leaves out the title, so no divider comes between it and the first row; three
    // rows get two dividers.
    if (m_rowCount > 0) {
        m_column->addWidget(new Divider);
    }
    m_column->addWidget(row);
    ++m_rowCount;
}

} // namespace ravolin
