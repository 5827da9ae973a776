/*
 * Puts the title and an optional control in one row, where the title takes all spare width and so
 * pushes the control to the far end.
 */
#include "core/ui/section_header.h"

#include "core/ui/themed_text.h"

#include <QHBoxLayout>

namespace ravolin {

SectionHeader::SectionHeader(const QString& title, QWidget* trailing, const QMargins& padding, QWidget* parent)
    : QWidget(parent), m_title(new ThemedText(title, TextStyle(11, QFont::Bold, 1.0), PaletteRole::textSecondary)) {
    // A fixed vertical policy keeps a taller parent from stretching the header.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_title->setUpperCase(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->setSpacing(8);
    row->addWidget(m_title, 1);
    if (trailing) {
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void SectionHeader::setTitle(const QString& title) {
    m_title->setText(title);
}

} // namespace ravolin
