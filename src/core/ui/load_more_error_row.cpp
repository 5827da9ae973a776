/*
 * Shows one of three stacked parts after a paged list and fits the row's height to it. The owner
 * drives it through setState(); a click on the button just calls onRetry and leaves the shown part
 * alone, so the spinner appears once the owner reports loading. Texts are filled in by event(),
 * and fitHeight() must follow a change of part or text.
 */
#include "core/ui/load_more_error_row.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/themed_text.h"

#include <QEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Height of the empty row.
constexpr int kEmptyHeight = 24;
// Diameter of the spinner.
constexpr int kSpinner = 24;

// Indices into m_parts: the constructor must add the parts in this order, and shownPart() hands
// the numbers out.
enum Part { kEmpty = 0, kLoading = 1, kFailed = 2 };

} // namespace

LoadMoreErrorRow::LoadMoreErrorRow(std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), m_parts(new QStackedLayout(this)), m_failure(new QWidget),
      m_failureText(new ThemedText(QString(), TextTheme::app().bodyMedium, PaletteRole::textSecondary)),
      m_retry(new QPushButton) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* empty = new QWidget;
    empty->setFixedHeight(kEmptyHeight);

    auto* loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setContentsMargins(0, 12, 0, 12);
    loadingColumn->addWidget(new ProgressSpinner(nullptr, kSpinner), 0, Qt::AlignCenter);

    auto* failureColumn = new QVBoxLayout(m_failure);
    failureColumn->setContentsMargins(0, 12, 0, 12);
    failureColumn->setSpacing(4);
    m_failureText->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(m_failureText, 0, Qt::AlignHCenter);
    m_retry->setObjectName(QStringLiteral("loadMoreRetry"));
    setButtonVariant(m_retry, ButtonVariant::text);
    connect(m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        // An empty function is allowed; calling one would throw std::bad_function_call.
        if (onRetry) {
            onRetry();
        }
    });
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);

    m_parts->addWidget(empty);
    m_parts->addWidget(loading);
    m_parts->addWidget(m_failure);
    m_parts->setCurrentIndex(kEmpty);
    fitHeight();
}

void LoadMoreErrorRow::setState(const LoadMoreState& state) {
    // Loading wins over an earlier failure: the retry is under way.
    const Part part = state.loadingMore ? kLoading : state.loadMoreFailed ? kFailed : kEmpty;
    m_parts->setCurrentIndex(part);
    fitHeight();
}

// A plain QWidget without a layout has no valid size hint, so the empty part's height comes from
// the constant.
void LoadMoreErrorRow::fitHeight() {
    // The stack would take its tallest part's height; the row takes the shown one's.
    setFixedHeight(m_parts->currentIndex() == kEmpty ? kEmptyHeight : m_parts->currentWidget()->sizeHint().height());
}

int LoadMoreErrorRow::shownPart() const {
    return m_parts->currentIndex();
}

bool LoadMoreErrorRow::event(QEvent* event) {
    if (needsTexts(this, event)) {
        m_failureText->setText(localizedText(this, QStringLiteral("Couldn't load more"), QStringLiteral("Цааш ачаалж чадсангүй")));
        m_retry->setText(localizedText(this, QStringLiteral("Try again"), QStringLiteral("Дахин оролдох")));
        // New wording can change the height of the failure part, so the fixed height has to be
        // worked out again.
        fitHeight();
    }
    return QWidget::event(event);
}

} // namespace ravolin
