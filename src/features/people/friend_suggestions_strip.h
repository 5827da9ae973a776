#pragma once

#include "core/state/consumer_widget.h"
#include "features/people/user.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <exception>

class QPushButton;
class QVBoxLayout;

namespace ravolin {

class CardBox;
class FriendSuggestionCard;
class SectionHeader;

// "People to know" ("peopleToKnow"), the strip the feed tab puts above the posts: a card
// per suggestion ("suggestion-" + id) with "Add friend" and "Not interested", and "See
// all" to find people. While there is no list (loading, or failed before any came) or
// the list is empty it hides itself: no spinner, no error. Each card runs one action at
// a time; cards act side by side.
class FriendSuggestionsStrip final : public ConsumerWidget {
    Q_OBJECT
public:
    // The most cards shown; a card that leaves makes room for the next suggestion.
    static constexpr int kMaxCards = 10;

    explicit FriendSuggestionsStrip(QWidget* parent);

    // Sends the person a friend request; on success the card leaves, on failure the
    // error shows as a toast and the card stays.
    QCoro::Task<> add(qint64 userId);
    QCoro::Task<> dismiss(qint64 userId);
    const QSet<qint64>& busyIds() const { return m_busy; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    void showCards(const QList<FriendSuggestion>& suggestions);
    void showFailure(const std::exception_ptr& failure);
    void setBusy(qint64 userId, bool busy);

    CardBox* m_card;
    SectionHeader* m_header;
    QPushButton* m_seeAll;
    QVBoxLayout* m_cardColumn;
    QList<FriendSuggestion> m_shown;
    QHash<qint64, FriendSuggestionCard*> m_cards;
    QSet<qint64> m_busy;
};

} // namespace ravolin
