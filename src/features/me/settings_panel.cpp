/*
 * Builds the card of a settings section and the titled groups of rows that can go into it. Both
 * classes set up a fixed frame in the constructor and keep its inner layout as a member, to which
 * later calls append in the order they are made. A group also keeps its rows, their dividers and
 * their shown flags in three lists with matching indexes, and works out all the dividers again
 * after each change.
 */
#include "features/me/settings_panel.h"

#include "core/theme/text_style.h"
#include "core/ui/card_box.h"
#include "core/ui/divider.h"
#include "core/ui/themed_text.h"

#include <QVBoxLayout>

namespace ravolin {

namespace {

// Corner radius of a section's card.
constexpr qreal kPanelRadius = 20;
// Space inside the card around its header.
constexpr QMargins kHeaderPadding{20, 18, 20, 14};

} // namespace

SettingsGroup::SettingsGroup(const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent), m_title(new ThemedText(QString(), TextStyle(11, QFont::Bold, 1.0), PaletteRole::textSecondary)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setUpperCase(true);
    m_title->setAccessibleDescription(QStringLiteral("heading"));
    m_title->setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 6);
    column->setSpacing(6);
    auto* titleRow = new QVBoxLayout;
    titleRow->setContentsMargins(20, 0, 20, 0);
    titleRow->addWidget(m_title);
    column->addLayout(titleRow);
    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setContentsMargins(0, 0, 0, 0);
    m_rowColumn->setSpacing(0);
    column->addLayout(m_rowColumn);
    // Has to follow the creation of m_rowColumn, since addRow appends to it.
    for (QWidget* row : rows) {
        addRow(row);
    }
}

void SettingsGroup::setTitle(const QString& title) {
    m_title->setText(title);
}

// Each row gets a divider before it, the first one too, because hiding rows can change which
// divider is needed. All three lists must grow before placeDividers runs, as it reads them by the
// same index.
void SettingsGroup::addRow(QWidget* row) {
    auto* divider = new Divider(this);
    m_rowColumn->addWidget(divider);
    m_rowColumn->addWidget(row);
    m_rows << row;
    m_dividers << divider;
    m_shown << true;
    placeDividers();
}

void SettingsGroup::setRowShown(QWidget* row, bool shown) {
    const qsizetype index = m_rows.indexOf(row);
    if (index < 0) {
        return;
    }
    // The flag is stored because isVisible() would not do: it is false for every row while the
    // window itself is hidden.
    m_shown[index] = shown;
    row->setVisible(shown);
    placeDividers();
}

// The first shown row has no divider, and neither has a hidden one. With rows A, B and C and A
// hidden, B becomes the first and stands without a line, while C keeps its own. If all are hidden,
// no divider shows.
void SettingsGroup::placeDividers() {
    bool first = true;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        m_dividers[i]->setVisible(m_shown[i] && !first);
        first = first && !m_shown[i];
    }
}

SettingsPanel::SettingsPanel(const QString& key, QWidget* parent)
    : QWidget(parent),
      m_title(new ThemedText(QString(), TextTheme::app().titleMedium.withWeight(QFont::ExtraBold), PaletteRole::textPrimary)),
      m_subtitle(new ThemedText(QString(), TextStyle(13, QFont::Medium), PaletteRole::textSecondary)) {
    setObjectName(key);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_title->setWordWrap(true);
    m_title->setAccessibleDescription(QStringLiteral("heading"));
    m_subtitle->setWordWrap(true);
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setContentsMargins(kHeaderPadding);
    header->setSpacing(4);
    header->addWidget(m_title);
    header->addWidget(m_subtitle);
    column->addLayout(header);
    column->addWidget(new Divider);
    // Content goes into this inner layout, so the 8 px bottom margin of the outer column stays
    // below whatever is added last.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    column->addLayout(m_content);
    m_card = new CardBox(inside, QMargins(0, 0, 0, 0), kPanelRadius);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
}

void SettingsPanel::setTitle(const QString& title) {
    m_title->setText(title);
}

void SettingsPanel::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
}

void SettingsPanel::addContent(QWidget* content) {
    m_content->addWidget(content);
}

void SettingsPanel::addGap(int height) {
    m_content->addSpacing(height);
}

} // namespace ravolin
