#pragma once

#include "core/l10n/app_localizations.h"
#include "features/chat/data/chat_room.h"
#include "features/feed/post.h"
#include "features/people/user.h"

#include <QList>
#include <QString>
#include <QStringList>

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

// The lower-cased texts that a local search tests, made once from its sources: a friend's
// name and e-mail, a room's title in the language of texts, a post's text and its
// author's trimmed name. It is kept while the sources stay the very same lists, so that a
// keystroke runs only the substring tests.
class LocalSearchIndex {
public:
    LocalSearchIndex() = default;
    LocalSearchIndex(const AppLocalizations& texts, QList<User> friends, QList<ChatRoom> rooms, PostList posts);

    // Whether it was made from these lists, unchanged since (equal copies made apart do
    // not count), in the language of texts.
    bool isMadeFrom(const AppLocalizations& texts, const QList<User>& friends, const QList<ChatRoom>& rooms,
                    const PostList& posts) const;

    // Plain substring tests of query (as searchQueryOf gives it): a friend by the name, or
    // else the e-mail; a room by its title; a post by its text, or else its author's name.
    // An empty query finds nothing.
    LocalSearchResults search(const QString& query) const;

private:
    QString m_locale;
    // The sources, kept so that an edit of a list made elsewhere leaves them as they were
    // and isMadeFrom sees the edit.
    QList<User> m_friends;
    QList<ChatRoom> m_rooms;
    PostList m_posts;
    QStringList m_names;
    QStringList m_emails;
    QStringList m_titles;
    QStringList m_postTexts;
    QStringList m_authors;
};

} // namespace ravolin
