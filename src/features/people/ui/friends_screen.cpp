/*
 * Shows the signed-in user's friends as a list whose rows open profiles. rebuild() hands the
 * watched friends list to the body, which calls back for each row widget and for invalidating the
 * provider. The constructor builds the bar and the body before rebuildNow(), because rebuild()
 * uses both.
 */
#include "features/people/ui/friends_screen.h"

#include "core/l10n/localizations_scope.h"
#include "core/ui/empty_state.h"
#include "core/ui/navigation.h"
#include "core/ui/person_tile.h"
#include "features/media/media_cache_manager.h"
#include "features/people/people_api.h"
#include "features/people/ui/people_list.h"
#include "features/people/ui/people_page_bar.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The height of a friend's row.
constexpr int kRowHeight = 64;

} // namespace

FriendsScreen::FriendsScreen(QWidget* parent) : ConsumerWidget(parent) {
    setObjectName(u"FriendsScreen"_s);
    m_bar = new PeoplePageBar(u"friends"_s, [this] { read(navigationProvider).go(u"/home/me"_s); }, this);
    auto* empty = new EmptyState(AppIcon::people, QString());
    empty->setObjectName(u"noFriends"_s);
    m_body = new PeopleListBody(
        kRowHeight, [this] { container().invalidate(friendsProvider); }, empty,
        [this](const User& user) {
            // The two nulls mean that a friend's row has no buttons. The tap handler keeps its own
            // copy of the user, as it runs long after this call.
            return peopleListRow(read(mediaCacheManagerProvider), user, nullptr, nullptr, [this, user] {
                read(navigationProvider).pushWith(profileLocation(u"/home/me"_s, user.id), user);
            });
        },
        this);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_bar);
    page->addWidget(m_body, 1);
    refreshPeopleListsIfLoaded(container(), this);
    rebuildNow();
}

// The title and the empty text are set only in rebuild(), so a language change has to request one.
bool FriendsScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void FriendsScreen::rebuild() {
    m_body->showList(watch(friendsProvider));
    // The list is already handed over at this point; only the texts depend on the scope.
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_bar->setTitle(localizedText(this, u"Friends"_s, u"Найзууд"_s));
    m_body->emptyState()->setTitle(localizedText(this, u"No friends yet"_s, u"Найз алга байна"_s));
}

} // namespace ravolin
