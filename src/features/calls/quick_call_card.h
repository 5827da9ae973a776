#pragma once

#include "features/calls/contact_call_buttons.h"

#include <QList>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QStackedLayout;

namespace ravolin {

class CachedImageLoader;
class ThemedText;

// The calls tab's invitation to call a friend (key "callsHero"): its texts, then the
// first four friends as tiles with their call buttons ("quickCalls", a tile
// "quickCall-" and the user id), or a note: no friends yet with "Find people"
// ("callsFindPeople"), the friends' failure with "Try again" ("callsFriendsRetry"), or
// a spinner ("quickCallsLoading") until a first list has loaded.
class QuickCallCard final : public QWidget {
    Q_OBJECT
public:
    // At most this many friends show; the new-call sheet has them all.
    static constexpr qsizetype kMaxTiles = 4;

    QuickCallCard(std::shared_ptr<CachedImageLoader> mediaCache, ContactCallButtons::Call call, std::function<void()> findPeople,
                  std::function<void()> retry, QWidget* parent = nullptr);

    // friends: none until a first list has loaded (a reload keeps the last one); error:
    // the last load's failure, none while a load runs.
    void setState(const AppLocalizations& texts, const std::optional<QList<User>>& friends, const std::exception_ptr& error,
                  bool canCall);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Note;

    void showTiles(const AppLocalizations& texts, const QList<User>& friends, bool canCall);

    std::shared_ptr<CachedImageLoader> m_mediaCache;
    ContactCallButtons::Call m_call;
    ThemedText* m_eyebrow;
    ThemedText* m_heading;
    ThemedText* m_text;
    QStackedLayout* m_body;
    QWidget* m_loading;
    Note* m_note;
    QScrollArea* m_scroller;
    QWidget* m_tiles;
    QHBoxLayout* m_tileRow;
    QList<User> m_shownFriends;
    QList<ContactCallButtons*> m_tileButtons;
    std::function<void()> m_findPeople;
    std::function<void()> m_retry;
};

} // namespace ravolin
