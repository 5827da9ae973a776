/*
 * Lays out a page's top bar as one row: back button, title, then the controls that addTrailing
 * appends in call order. The back button's tooltip starts empty and is filled in by event, which
 * also handles a change of language.
 */
#include "features/people/ui/people_page_bar.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/text_style.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/themed_text.h"

#include <QEvent>
#include <QHBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

PeoplePageBar::PeoplePageBar(const QString& keyPrefix, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent),
      m_back(new RvIconButton(AppIcon::arrowBack, QString(), std::move(onBack), RvIconButtonVariant::outlined, this)),
      m_title(new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary, this)),
      m_row(new QHBoxLayout(this)) {
    m_back->setObjectName(keyPrefix + u"Back"_s);
    m_title->setObjectName(keyPrefix + u"Title"_s);
    m_title->setAccessibleDescription(u"heading"_s);
    m_row->setContentsMargins(16, 12, 16, 8);
    m_row->setSpacing(12);
    m_row->addWidget(m_back);
    // The title alone has a stretch, so it takes the free width and pushes later controls to the
    // far end.
    m_row->addWidget(m_title, 1);
}

void PeoplePageBar::setTitle(const QString& title) {
    m_title->setText(title);
}

void PeoplePageBar::addTrailing(QWidget* control) {
    m_row->addWidget(control);
}

bool PeoplePageBar::event(QEvent* event) {
    // The event still goes on to QWidget afterwards.
    if (needsTexts(this, event)) {
        m_back->setToolTip(localizedText(this, u"Back"_s, u"Буцах"_s));
    }
    return QWidget::event(event);
}

} // namespace ravolin
