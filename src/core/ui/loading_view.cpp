/*
 * Centres a spinner over a label between two stretches. The label starts empty; event() and
 * setLabel() both go through retranslate(), which writes the text to the label and to the
 * spinner's accessible name, so the two agree.
 */
#include "core/ui/loading_view.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/themed_text.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Diameter of the spinner.
constexpr int kSpinner = 26;
// Gap between spinner and label.
constexpr int kGap = 12;

} // namespace

LoadingView::LoadingView(std::optional<QString> label, QWidget* parent)
    : QWidget(parent), m_givenLabel(std::move(label)), m_spinner(new ProgressSpinner(nullptr, kSpinner)),
      m_label(new ThemedText(QString(), TextTheme::app().bodyMedium, PaletteRole::textSecondary)) {
    m_label->setAlignment(Qt::AlignCenter);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addSpacing(kGap);
    column->addWidget(m_label, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void LoadingView::setLabel(std::optional<QString> label) {
    m_givenLabel = std::move(label);
    retranslate();
}

// Works from m_givenLabel rather than the shown text, so a label given by the caller survives a
// language change. An empty string counts as given and leaves the label blank; std::nullopt brings
// back the default wording.
void LoadingView::retranslate() {
    const QString label =
        m_givenLabel ? *m_givenLabel : localizedText(this, QStringLiteral("Loading"), QStringLiteral("Ачаалж байна"));
    m_label->setText(label);
    m_spinner->setAccessibleName(label);
}

bool LoadingView::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

} // namespace ravolin
