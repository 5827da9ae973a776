/*
 * Shows the first few friend suggestions as cards with buttons to add or dismiss each person. The
 * strip watches the suggestions provider; rebuild turns its list into cards through showCards and
 * then refreshes their texts and buttons. A click runs add or dismiss on the strip, which marks
 * the person in m_busy, waits for the server and reports a failure as a toast. Success takes the
 * person out of the provider's list, and the watch brings that change back into the cards.
 */
#include "features/people/friend_suggestions_strip.h"

#include "core/async/detach.h"
#include "core/async/outcome_of.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/theme/text_style.h"
#include "core/ui/card_box.h"
#include "core/ui/navigation.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/section_header.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "features/media/media_cache_manager.h"
#include "features/people/friend_actions.h"
#include "features/people/friend_suggestions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Diameter of a card's avatar.
constexpr int kAvatar = 44;

QString mutualFriendsText(const QWidget* context, qint64 count) {
    const QString number = QString::number(count);
    // Only a count of exactly 1 takes the singular: 0 gives "0 mutual friends" and 3 gives "3
    // mutual friends". The other language uses one form for every count.
    return localizedText(context, count == 1 ? u"1 mutual friend"_s : number + u" mutual friends"_s, number + u" хамтын найз"_s);
}

} // namespace

// One suggestion: avatar, name, mutual friends, "Add friend" and "Not interested".
class FriendSuggestionCard final : public QWidget {
public:
    // Builds the parts that stay the same for the card's life. The translated texts start empty
    // and are filled by refresh, which needs the card to be within reach of the localizations.
    FriendSuggestionCard(const FriendSuggestion& suggestion, std::shared_ptr<MediaCacheManager> mediaCache, FriendSuggestionsStrip* strip)
        : QWidget(strip), m_mutualFriends(suggestion.mutualFriends) {
        const QString id = QString::number(suggestion.id);
        setObjectName(u"suggestion-"_s + id);
        const QString name = suggestion.displayName.value_or(QString()).trimmed();
        auto* avatar = new ProfileAvatar(std::move(mediaCache), suggestion.id, name, kAvatar, this);
        avatar->setPhotoLink(suggestion.avatar ? suggestion.avatar->id : QString(),
                             suggestion.avatar ? QUrl(suggestion.avatar->url) : QUrl());
        auto* nameText = new ThemedText(name, TextStyle(15, QFont::Bold), PaletteRole::textPrimary, this);
        nameText->setObjectName(u"suggestionName-"_s + id);
        m_mutual = new ThemedText(QString(), TextStyle(12, QFont::Medium), PaletteRole::textSecondary, this);
        m_add = new QPushButton(this);
        m_add->setObjectName(u"addSuggestion-"_s + id);
        setButtonVariant(m_add, ButtonVariant::text);
        // Copied out because the callbacks outlive the suggestion reference. They run on the strip
        // and not on the card, so an action under way survives the deletion of its card.
        const qint64 userId = suggestion.id;
        // The strip's own children: their callbacks go with it.
        connect(m_add, &QPushButton::clicked, strip, [strip, userId] { detach(strip->add(userId), u"suggestion not added"_s); });
        m_dismiss = new RvIconButton(AppIcon::close, QString(),
                                     [strip, userId] { detach(strip->dismiss(userId), u"suggestion not dismissed"_s); },
                                     RvIconButtonVariant::outlined, this);
        m_dismiss->setObjectName(u"dismissSuggestion-"_s + id);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(nameText);
        texts->addWidget(m_mutual);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 12, 8);
        row->setSpacing(12);
        row->addWidget(avatar);
        row->addLayout(texts, 1);
        row->addWidget(m_add);
        row->addWidget(m_dismiss);
    }

    // Called for each card on a rebuild, so a language change and a busy change take the same
    // path.
    void refresh(bool busy) {
        m_mutual->setText(mutualFriendsText(this, m_mutualFriends));
        m_add->setText(localizedText(this, u"Add friend"_s, u"Найз нэмэх"_s));
        m_dismiss->setToolTip(localizedText(this, u"Not interested"_s, u"Сонирхохгүй"_s));
        m_add->setEnabled(!busy);
        m_dismiss->setEnabled(!busy);
    }

private:
    qint64 m_mutualFriends;
    ThemedText* m_mutual;
    QPushButton* m_add;
    RvIconButton* m_dismiss;
};

FriendSuggestionsStrip::FriendSuggestionsStrip(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"friendSuggestionsStrip"_s);
    auto* content = new QWidget;
    m_seeAll = new QPushButton;
    m_seeAll->setObjectName(u"peopleToKnowSeeAll"_s);
    setButtonVariant(m_seeAll, ButtonVariant::text);
    connect(m_seeAll, &QPushButton::clicked, this, [this] { read(navigationProvider).go(u"/home/chats/find"_s); });
    m_header = new SectionHeader(QString(), m_seeAll, QMargins(16, 8, 8, 0), content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(m_header);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(0);
    column->addLayout(m_cardColumn);
    m_card = new CardBox(content, QMargins(0, 0, 0, 0), 16, this);
    m_card->setObjectName(u"peopleToKnow"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 8);
    outer->addWidget(m_card);
    // Comes last because rebuild uses the header, the button and the card column made above.
    rebuildNow();
}

bool FriendSuggestionsStrip::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The texts are set from code, so a new language shows only after a rebuild.
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void FriendSuggestionsStrip::rebuild() {
    const AsyncValue<QList<FriendSuggestion>>& suggestions = watch(friendSuggestionsProvider);
    // Loading or failed without a value counts as an empty list, which hides the whole strip.
    const QList<FriendSuggestion> list = suggestions.hasValue() ? suggestions.value() : QList<FriendSuggestion>();
    // Runs for an empty list too, so that old cards go. When a person is dropped, the next
    // suggestion beyond kMaxCards moves up into the free place.
    showCards(list.mid(0, kMaxCards));
    setVisible(!list.isEmpty());
    // Without a localizations scope above the strip no text can be looked up, so the cards exist
    // but stay untitled until a later rebuild.
    if (list.isEmpty() || !LocalizationsScope::find(this)) {
        return;
    }
    m_header->setTitle(localizedText(this, u"People to know"_s, u"Таньж магадгүй хүмүүс"_s));
    m_seeAll->setText(localizedText(this, u"See all"_s, u"Бүгдийг харах"_s));
    for (auto card = m_cards.cbegin(); card != m_cards.cend(); ++card) {
        card.value()->refresh(m_busy.contains(card.key()));
    }
}

void FriendSuggestionsStrip::showCards(const QList<FriendSuggestion>& suggestions) {
    // Rebuilds also come from busy and language changes; keeping the cards then avoids making
    // every widget and avatar anew. The list compared is the shortened one, so a change beyond
    // kMaxCards leaves the cards alone too.
    if (suggestions == m_shown) {
        return;
    }
    m_shown = suggestions;
    // Deleting a widget also takes it out of its layout. The map must be cleared right after,
    // since it still holds the deleted pointers and rebuild walks it.
    qDeleteAll(m_cards);
    m_cards.clear();
    const std::shared_ptr<MediaCacheManager> mediaCache = suggestions.isEmpty() ? nullptr : read(mediaCacheManagerProvider);
    for (const FriendSuggestion& suggestion : suggestions) {
        auto* card = new FriendSuggestionCard(suggestion, mediaCache, this);
        m_cardColumn->addWidget(card);
        m_cards.insert(suggestion.id, card);
    }
}

void FriendSuggestionsStrip::setBusy(qint64 userId, bool busy) {
    if (busy) {
        m_busy.insert(userId);
    } else {
        m_busy.remove(userId);
    }
    // The list itself is unchanged, so this rebuild only switches the buttons of the cards on or
    // off.
    requestRebuild();
}

QCoro::Task<> FriendSuggestionsStrip::add(qint64 userId) {
    // The buttons are disabled only by the rebuild, so a second click can still arrive before it.
    // Add and dismiss share m_busy, so neither starts while the other runs for the same person,
    // while other people's cards stay usable.
    if (m_busy.contains(userId)) {
        co_return;
    }
    setBusy(userId, true);
    const std::shared_ptr<FriendActionsNotifier> actions = read(friendActionsProvider);
    // A failed request comes back as a value and reaches the code below, which must still clear
    // the busy mark. If the strip itself goes, guard throws instead and nothing after it runs.
    const Outcome sent =
        co_await lifetime().guard(outcomeOf([actions, userId]() -> QCoro::Task<> { co_await actions->sendRequest(userId); }));
    if (sent.failure) {
        showFailure(sent.failure);
    } else {
        // FriendActionsNotifier does not touch the suggestions, so the person is dropped here.
        read(friendSuggestionsProvider.notifier()).dropUser(userId);
    }
    setBusy(userId, false);
}

QCoro::Task<> FriendSuggestionsStrip::dismiss(qint64 userId) {
    if (m_busy.contains(userId)) {
        co_return;
    }
    setBusy(userId, true);
    FriendSuggestionsNotifier* suggestions = &read(friendSuggestionsProvider.notifier());
    // The notifier's dismiss drops the person itself once the server agreed, so success needs only
    // the toast.
    const Outcome dismissed = co_await lifetime().guard(outcomeOf([suggestions, userId] { return suggestions->dismiss(userId); }));
    if (dismissed.failure) {
        showFailure(dismissed.failure);
    } else {
        showToast(this, localizedText(this, u"Suggestion removed"_s, u"Санал болголтыг хаслаа"_s));
    }
    setBusy(userId, false);
}

void FriendSuggestionsStrip::showFailure(const std::exception_ptr& failure) {
    const AppLocalizations& texts = appLocalizationsOf(this);
    // A failure without a text of its own gets the generic one, so the user is told in either
    // case.
    showToast(this, errorMessage(texts, failure).value_or(genericErrorText(texts)), true);
}

} // namespace ravolin
