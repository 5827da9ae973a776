/*
 * Builds a message and an Allow button inside a padded card, and shows or hides them as one. The
 * card starts hidden and without texts; event() fills those in for the current language, and
 * setCardVisible() switches it. A click goes through allow() to the provided call registry.
 */
#include "features/calls/full_screen_call_card.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/theme/text_style.h"
#include "core/ui/card_box.h"
#include "core/ui/themed_text.h"
#include "core/util/log.h"
#include "features/calls/call_kit/system_call_registry.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// The card's corner radius, inner padding and its inset from the sides of the tab.
constexpr qreal kCornerRadius = 18;
constexpr int kPadding = 16;
constexpr int kSideInset = 16;

} // namespace

FullScreenCallCard::FullScreenCallCard(QWidget* parent)
    : ConsumerWidget(parent),
      m_card(nullptr),
      m_message(new ThemedText(QString(), TextTheme::app().bodyMedium, PaletteRole::textSecondary)),
      m_allow(new QPushButton) {
    m_message->setWordWrap(true);
    m_allow->setObjectName(QStringLiteral("allowFullScreen"));
    setButtonVariant(m_allow, ButtonVariant::text);
    connect(m_allow, &QPushButton::clicked, this, [this] { allow(); });
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_message);
    column->addWidget(m_allow, 0, Qt::AlignRight);
    m_card = new CardBox(body, QMargins(kPadding, kPadding, kPadding, kPadding), kCornerRadius);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSideInset, 0, kSideInset, 0);
    layout->addWidget(m_card);
    // Comes after m_card is made, since setCardVisible() uses that pointer at once.
    setCardVisible(false);
}

void FullScreenCallCard::setCardVisible(bool visible) {
    // Kept apart from the widget's own visibility, which also depends on its parents being shown,
    // so isCardVisible() tells what was asked for.
    m_visible = visible;
    m_card->setVisible(visible);
    // Hidden, the card takes no room at all.
    setMaximumHeight(visible ? QWIDGETSIZE_MAX : 0);
}

bool FullScreenCallCard::event(QEvent* event) {
    if (needsTexts(this, event)) {
        // Both texts are set together, so a language change can't leave one behind.
        m_message->setText(localizedText(
            this, QStringLiteral("To see calls on the lock screen, allow Ravolin full-screen notifications."),
            QStringLiteral("Түгжигдсэн дэлгэц дээр дуудлага харахын тулд Ravolin-д бүтэн дэлгэцийн мэдэгдэл зөвшөөрнө үү.")));
        m_allow->setText(localizedText(this, QStringLiteral("Allow"), QStringLiteral("Зөвшөөрөх")));
    }
    return ConsumerWidget::event(event);
}

void FullScreenCallCard::allow() {
    // The click handler can't wait for the task, so it is handed to detach() and runs on by
    // itself.
    detach(read(systemCallRegistryProvider)->openFullScreenSetting(), QStringLiteral("call: full-screen setting not opened"));
}

} // namespace ravolin
