/*
 * Keeps a typed group name within kMaxCharacters graphemes and shows a live count under it. Typing
 * runs through the textEdited handler, which cuts, recounts and then emits edited(); setText()
 * cuts and recounts without that signal.
 */
#include "features/chat/ui/group_name_field.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"
#include "core/util/graphemes.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

GroupNameField::GroupNameField(const QString& key, QWidget* parent) : QWidget(parent) {
    m_label = new ThemedText(QString(), TextStyle(13, QFont::DemiBold), PaletteRole::textSecondary, this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(key);
    m_edit->setFont(TextStyle(15).font());
    m_edit->setMinimumHeight(44);
    m_counter = new ThemedText(QString(), TextStyle(11), PaletteRole::textSecondary, this);
    m_counter->setObjectName(key + u"Counter"_s);
    m_counter->setAlignment(Qt::AlignRight);
    // textEdited fires for the user's edits and not for setText(), so the cut below does not call
    // this handler again.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (graphemeCount(text) > kMaxCharacters) {
            const QString shown = firstGraphemes(text, kMaxCharacters);
            // Read before setText(), which moves the cursor to the end. With 101 letters and the
            // cursor at 3, the last letter goes and the cursor stays at 3.
            const int cursor = std::min<int>(m_edit->cursorPosition(), shown.size());
            m_edit->setText(shown);
            m_edit->setCursorPosition(cursor);
        }
        refresh();
        emit edited();
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_label);
    column->addWidget(m_edit);
    column->addWidget(m_counter);
    retranslate();
    refresh();
}

QString GroupNameField::text() const {
    return m_edit->text();
}

void GroupNameField::setText(const QString& text) {
    m_edit->setText(firstGraphemes(text, kMaxCharacters));
    refresh();
}

bool GroupNameField::event(QEvent* event) {
    // Made before it has a place in a window, it takes its texts when it shows.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::Polish || event->type() == QEvent::Show) {
        retranslate();
    }
    return QWidget::event(event);
}

void GroupNameField::retranslate() {
    // Without a scope there is no language to choose by, so the label stays as it was, empty at
    // first.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const QString label = localizedText(this, u"Group name"_s, u"Группийн нэр"_s);
    m_label->setText(label);
    m_edit->setAccessibleName(label);
}

void GroupNameField::refresh() {
    m_counter->setText(QString::number(graphemeCount(m_edit->text())) + u" / "_s + QString::number(kMaxCharacters));
}

} // namespace ravolin
