#include "features/auth/ui/labelled_field.h"

#include "core/ui/themed_text.h"
#include "features/auth/ui/form_text_field.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Least height of the label row.
constexpr int kLabelRowHeight = 32;
// Gap between the label row and the field.
constexpr int kLabelGap = 4;

} // namespace

LabelledField::LabelledField(const QString& label, FormTextField* field, QWidget* trailing, QWidget* parent)
    : QWidget(parent),
      m_label(new ThemedText(label, TextTheme::app().labelLarge.withWeight(QFont::Bold).withSize(13), PaletteRole::textPrimary,
                             this)),
      m_field(field) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The field carries the name; the label itself is not announced.
    m_label->setAccessibleName(QString());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    if (trailing) {
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    auto* rowBox = new QWidget(this);
    rowBox->setMinimumHeight(kLabelRowHeight);
    rowBox->setLayout(row);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kLabelGap);
    column->addWidget(rowBox);
    column->addWidget(field);
    setLabel(label);
}

void LabelledField::setLabel(const QString& label) {
    m_label->setText(label);
    m_label->setAccessibleName(QString());
    m_field->lineEdit()->setAccessibleName(label);
}

} // namespace ravolin
