/*
 * Builds the plain pieces of a profile: the About card, section titles, and the error and loading
 * views of a post list. Each gets its data in the constructor and has no setter for it, so a
 * change of content means a new widget. Texts that depend on the language are set later, in event,
 * because a widget made before it is placed may have no localizations to read. Clicks go out
 * through the callbacks handed in.
 */
#include "features/people/ui/profile_sections.h"

#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_style.h"
#include "core/theme/text_style.h"
#include "core/ui/divider.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/themed_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The About card's corners.
constexpr qreal kCardRadius = 16;
// The size of a row's icon.
constexpr int kRowIcon = 20;
// The least height of a section title.
constexpr int kTitleHeight = 48;

// The rounded, bordered card behind the About rows.
class AboutFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The card is drawn behind the rows, which are child widgets and so are painted after their
    // parent.
    void paintEvent(QPaintEvent*) override { paintProfileCard(this, kCardRadius); }
};

// Returns a row without a parent; the layout it is added to gives it one. The icon keeps to the
// top so that it stays beside the label when a long value wraps.
QWidget* aboutRow(const ProfileAboutRow& row) {
    auto* view = new QWidget;
    view->setObjectName(row.key);
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(14);
    line->addWidget(new AppIconView(row.icon, kRowIcon, PaletteRole::textSecondary, view), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ThemedText(row.label, TextStyle(12, QFont::DemiBold), PaletteRole::textSecondary, view));
    auto* value = new ThemedText(row.value, TextStyle(15), PaletteRole::textPrimary, view);
    value->setObjectName(row.key + u"Value"_s);
    value->setWordWrap(true);
    texts->addWidget(value);
    // The stretch gives the texts all width beyond the icon, which the wrapping value needs.
    line->addLayout(texts, 1);
    // Label and value are two widgets, so a screen reader gets them joined here, for instance
    // "Work: Teacher".
    view->setAccessibleName(row.label + u": "_s + row.value);
    return view;
}

} // namespace

// Opens a painter on widget, so it must be called from that widget's paintEvent.
void paintProfileCard(QWidget* widget, qreal radius) {
    const AppPalette& palette = AppPalette::of(widget);
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.surface);
    // A 1 wide pen is centred on the path, so the path is moved in by half: for a 100 wide widget
    // it runs from 0.5 to 99.5 and the border fills the outermost pixel instead of being cut at
    // the edge.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Uses one of two contents. rows has been moved from by the time the body runs, so m_rows is the
// one to read.
ProfileAboutCard::ProfileAboutCard(QList<ProfileAboutRow> rows, QWidget* empty, QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_rows.isEmpty()) {
        // The layout makes empty a child of this card, so it must be a real widget when there are
        // no rows.
        column->addWidget(empty);
        return;
    }
    // With rows to show, empty is not needed and is destroyed here, so a caller must not keep a
    // pointer to it.
    delete empty;
    auto* card = new AboutFrame(this);
    card->setObjectName(u"profileAbout"_s);
    auto* list = new QVBoxLayout(card);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    for (int i = 0; i < m_rows.size(); ++i) {
        // Dividers go before each row but the first, so three rows get two and none stands at an
        // edge.
        if (i > 0) {
            list->addWidget(new Divider(card));
        }
        list->addWidget(aboutRow(m_rows[i]));
    }
    column->addWidget(card);
}

// title arrives already translated and is not renewed by event, so the owner has to make a new
// title when the language changes.
ProfileSectionTitle::ProfileSectionTitle(const QString& title, std::function<void()> onSeeAll, QWidget* parent)
    : QWidget(parent), m_title(new ThemedText(title, TextStyle(13, QFont::Bold, 0.6), PaletteRole::textSecondary, this)) {
    setObjectName(u"profileSectionTitle"_s);
    setMinimumHeight(kTitleHeight);
    m_title->setUpperCase(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->addWidget(m_title, 1);
    // Without a callback no button is made and m_seeAll stays null, which event and users of
    // seeAllButton must allow for.
    if (onSeeAll) {
        m_seeAll = new QPushButton(this);
        m_seeAll->setObjectName(u"profileSeeAll"_s);
        setButtonVariant(m_seeAll, ButtonVariant::text);
        connect(m_seeAll, &QPushButton::clicked, this, [onSeeAll = std::move(onSeeAll)] { onSeeAll(); });
        row->addWidget(m_seeAll);
    }
}

bool ProfileSectionTitle::event(QEvent* event) {
    if (m_seeAll && needsTexts(this, event)) {
        m_seeAll->setText(localizedText(this, u"See all"_s, u"Бүгдийг харах"_s));
    }
    return QWidget::event(event);
}

// Keeps the exception itself and not its text, so the message can be worded again in another
// language. onRetry is called unchecked on a click and must not be empty.
ProfileListError::ProfileListError(std::exception_ptr error, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent),
      m_error(std::move(error)),
      m_message(new ThemedText(QString(), TextStyle(14), PaletteRole::textSecondary, this)),
      m_retry(new QPushButton(this)) {
    setObjectName(u"profileListError"_s);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_retry->setObjectName(u"postsRetry"_s);
    setButtonVariant(m_retry, ButtonVariant::text);
    connect(m_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(m_message);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    // Fills the texts at once when the parent already has localizations; otherwise retranslate
    // does nothing and event fills them later.
    retranslate();
}

bool ProfileListError::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void ProfileListError::retranslate() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    // An error with no message of its own gets the generic one, so the view is not left without an
    // explanation.
    m_message->setText(errorMessage(texts, m_error).value_or(genericErrorText(texts)));
    m_retry->setText(localizedText(this, u"Try again"_s, u"Дахин оролдох"_s));
}

ProfileListLoading::ProfileListLoading(QWidget* parent) : QWidget(parent) {
    setObjectName(u"profileListLoading"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 24);
    column->addWidget(new ProgressSpinner(this), 0, Qt::AlignCenter);
}

} // namespace ravolin
