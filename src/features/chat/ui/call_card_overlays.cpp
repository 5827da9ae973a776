/*
 * Lays live widgets over painted call cards, so that a card has an accessible name and a real
 * button. CallCardOverlays::place finds or makes a view by row key and brings its card, place and
 * button up to date. The action is asked twice for what to run: once to enable the button and
 * again at the press. CallCardOverlays keeps the action too, so that views made later also get it.
 */
#include "features/chat/ui/call_card_overlays.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"

#include <QEvent>
#include <QPushButton>

namespace ravolin {

CallCardView::CallCardView(const CallCardRow& card, QWidget* parent)
    : QWidget(parent), m_card(card), m_button(new QPushButton(this)) {
    m_button->setObjectName(QStringLiteral("callCardAgain"));
    setButtonVariant(m_button, ButtonVariant::text);
    // Stays hidden until setActionRect gives it a place.
    m_button->hide();
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Asked at the press: a call may have begun since the card was placed.
        const std::function<void()> run = m_action ? m_action(m_card.video ? CallKind::video : CallKind::voice) : nullptr;
        if (run) {
            run();
        }
    });
    showTexts();
}

void CallCardView::setCard(const CallCardRow& card) {
    if (card == m_card) {
        return;
    }
    m_card = card;
    showTexts();
    // The new card may be of the other kind, voice or video, so whether the button is enabled has
    // to be asked again.
    setAction(m_action);
}

void CallCardView::setActionRect(const std::optional<QRect>& rect) {
    m_button->setVisible(rect.has_value());
    if (rect && m_button->geometry() != *rect) {
        m_button->setGeometry(*rect);
    }
}

void CallCardView::setAction(const CallCardAction& action) {
    m_action = action;
    // Only looks whether the action gives something to run, without running it. The answer is not
    // followed afterwards: when it may have changed, setAction has to be called again.
    m_button->setEnabled(m_action && m_action(m_card.video ? CallKind::video : CallKind::voice));
}

bool CallCardView::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        showTexts();
    }
    return QWidget::event(event);
}

void CallCardView::showTexts() {
    setObjectName(m_card.key());
    setAccessibleName(m_card.title + QStringLiteral(", ") + m_card.subtitle);
    m_button->setText(m_card.missed ? localizedText(this, QStringLiteral("Call back"), QStringLiteral("Буцааж залгах"))
                                    : localizedText(this, QStringLiteral("Call again"), QStringLiteral("Дахин залгах")));
}

void CallCardOverlays::setAction(CallCardAction action) {
    m_action = std::move(action);
    m_views.forEach([this](CallCardView& view) { view.setAction(m_action); });
}

void CallCardOverlays::place(const QList<Placement>& placements) {
    m_views.beginPlacing();
    for (const Placement& placement : placements) {
        bool made = false;
        CallCardView* view = m_views.place(placement.rowKey, [&] {
            made = true;
            return new CallCardView(placement.card, m_host);
        });
        if (made) {
            // A new view got its card in the constructor and lacks only the action; a reused one
            // has the action and may need the new card.
            view->setAction(m_action);
        } else {
            view->setCard(placement.card);
        }
        if (view->geometry() != placement.rect) {
            view->setGeometry(placement.rect);
        }
        view->setActionRect(placement.action);
        view->setVisible(true);
    }
    m_views.endPlacing();
}

} // namespace ravolin
