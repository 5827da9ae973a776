#pragma once

#include "core/l10n/app_localizations.h"
#include "features/chat/data/chat_room.h"
#include "features/feed/post.h"
#include "features/people/user.h"

#include <QList>
#include <QString>

namespace ravolin {

// The most rows each section of the search shows.
inline constexpr int kSearchPeopleShown = 6;
inline constexpr int kSearchChatsShown = 8;
inline constexpr int kSearchPostsShown = 8;

// What a local search found, each list in the order of its source.
struct LocalSearchResults {
    QList<User> people;
    QList<ChatRoom> chats;
    QList<Post> posts;

    bool isEmpty() const { return people.isEmpty() && chats.isEmpty() && posts.isEmpty(); }
};

// The search's query: the text trimmed and in lower case.
QString searchQueryOf(const QString& text);

// Plain substring tests of query (as searchQueryOf gives it) on lower-cased texts: a
// friend by the name, or else the e-mail; a room by its title; a post by its text, or
// else its author's trimmed name. An empty query finds nothing.
LocalSearchResults searchLocally(const QString& query, const AppLocalizations& texts, const QList<User>& friends,
                                 const QList<ChatRoom>& rooms, const PostList& posts);

} // namespace ravolin
