/*
 * Stacks an icon circle, a title, a message and an action in one column, with a stretch at either
 * end to keep them in the middle. The constructor lays out the fixed parts and then runs
 * setMessage() and setAction(), so later changes take the same path. The message text decides both
 * whether its label shows and how the title looks. ErrorRetryView builds on this by passing its
 * error as the title and adding a button whose text is set from event().
 */
#include "core/ui/empty_state.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"
#include "core/ui/themed_text.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// Diameter of the icon's circle and size of the icon.
constexpr int kCircle = 64;
constexpr int kIcon = 28;
// Gaps: under the circle, between title and message, above the action.
constexpr int kCircleGap = 16;
constexpr int kMessageGap = 6;
constexpr int kActionGap = 18;
// Margin around the whole state.
constexpr int kMargin = 24;
// Widest the texts get, so that lines stay readable on wide windows.
constexpr int kMaxTextWidth = 420;

} // namespace

class EmptyState::IconCircle final : public QWidget {
public:
    IconCircle(AppIcon icon, QWidget* parent) : QWidget(parent), m_icon(icon) { setFixedSize(kCircle, kCircle); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& palette = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.accentSoft);
        painter.drawEllipse(rect());
        // Centred by hand: (64 - 28) / 2 puts the icon 18 px in from the left and top.
        const QRectF icon(QPointF((kCircle - kIcon) / 2.0, (kCircle - kIcon) / 2.0), QSizeF(kIcon, kIcon));
        paintAppIcon(painter, m_icon, icon, palette.accent);
    }

private:
    AppIcon m_icon;
};

EmptyState::EmptyState(AppIcon icon, const QString& title, const QString& message, QWidget* action, QWidget* parent)
    : QWidget(parent),
      m_title(new ThemedText(title, TextTheme::app().titleMedium, PaletteRole::textPrimary, this)),
      m_message(new ThemedText(message, TextTheme::app().bodyMedium, PaletteRole::textSecondary, this)),
      m_column(new QVBoxLayout(this)) {
    for (ThemedText* text : {m_title, m_message}) {
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setMaximumWidth(kMaxTextWidth);
    }
    m_column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_column->setSpacing(0);
    m_column->addStretch(1);
    m_column->addWidget(new IconCircle(icon, this), 0, Qt::AlignHCenter);
    m_column->addSpacing(kCircleGap);
    m_column->addWidget(m_title, 0, Qt::AlignHCenter);
    m_column->addSpacing(kMessageGap);
    m_column->addWidget(m_message, 0, Qt::AlignHCenter);
    m_column->addSpacing(kActionGap);
    m_column->addStretch(1);
    // Called though the label already has its text: it also hides an empty message and sets the
    // title's weight and colour.
    setMessage(message);
    setAction(action);
}

void EmptyState::setTitle(const QString& title) {
    m_title->setText(title);
}

void EmptyState::setMessage(const QString& message) {
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    restyleTitle();
}

void EmptyState::restyleTitle() {
    // Read from the label's text, not its visibility, which is also false while a parent is
    // hidden.
    const bool strong = !m_message->text().isEmpty();
    m_title->setTextStyle(TextTheme::app().titleMedium.withWeight(strong ? QFont::ExtraBold : QFont::DemiBold));
    m_title->setRole(strong ? PaletteRole::textPrimary : PaletteRole::textSecondary);
}

// Takes the place of the current action, which is deleted on a later event loop turn; null leaves
// none.
void EmptyState::setAction(QWidget* action) {
    if (m_action) {
        m_column->removeWidget(m_action);
        m_action->deleteLater();
    }
    m_action = action;
    if (action) {
        // Before the closing stretch.
        m_column->insertWidget(m_column->count() - 1, action, 0, Qt::AlignHCenter);
    }
}

// With the second text left empty, restyleTitle() gives the error the quiet look, DemiBold in the
// secondary text colour.
ErrorRetryView::ErrorRetryView(const QString& message, std::function<void()> onRetry, AppIcon icon, QWidget* parent)
    : EmptyState(icon, message, QString(), nullptr, parent) {
    // Without a retry action m_retry stays null and event() skips the text.
    if (!onRetry) {
        return;
    }
    m_retry = new QPushButton;
    m_retry->setObjectName(QStringLiteral("errorRetry"));
    setButtonVariant(m_retry, ButtonVariant::tonal);
    connect(m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
    setAction(m_retry);
}

// The button is made without a label and gets one here whenever needsTexts() accepts an event.
bool ErrorRetryView::event(QEvent* event) {
    if (m_retry && needsTexts(this, event)) {
        m_retry->setText(localizedText(this, QStringLiteral("Try again"), QStringLiteral("Дахин оролдох")));
    }
    return EmptyState::event(event);
}

} // namespace ravolin
