/*
 * Searches friends, chats and posts held in memory, without a request. The constructor keeps the
 * source lists and lowercases their searchable texts once into parallel lists, and search() scans
 * those and returns the source items at the matching positions. isMadeFrom() tells whether an
 * index still fits the current sources and language or has to be made again.
 */
#include "features/people/ui/local_search.h"

#include "features/chat/ui/chat_texts.h"

#include <utility>

namespace ravolin {

namespace {

// The same list state: one buffer, which the index's own copy keeps from being edited in
// place or reused.
template <typename T>
bool sameList(const QList<T>& a, const QList<T>& b) {
    // Compares the buffer address, not the elements, so the cost doesn't grow with the list. Equal
    // contents in separate buffers count as different.
    return a.size() == b.size() && a.constData() == b.constData();
}

} // namespace

// Gives the form search() expects: "  Anna " becomes "anna", and blank text becomes empty, which
// finds nothing.
QString searchQueryOf(const QString& text) {
    return text.trimmed().toLower();
}

LocalSearchIndex::LocalSearchIndex(const AppLocalizations& texts, QList<User> friends, QList<ChatRoom> rooms, PostList posts)
    : m_locale(texts.localeName()), m_friends(std::move(friends)), m_rooms(std::move(rooms)), m_posts(std::move(posts)) {
    // Read through const views: a write access would detach the kept lists from the
    // sources', and isMadeFrom would never hold.
    m_names.reserve(m_friends.size());
    m_emails.reserve(m_friends.size());
    for (const User& person : std::as_const(m_friends)) {
        // A missing name still adds an empty entry, so position i means the same person in all
        // three lists.
        m_names << person.displayName.value_or(QString()).toLower();
        m_emails << person.email.value_or(QString()).toLower();
    }
    m_titles.reserve(m_rooms.size());
    for (const ChatRoom& room : std::as_const(m_rooms)) {
        // Titles are made with the given texts, which is why the locale is part of isMadeFrom().
        m_titles << chatRoomTitle(texts, room).toLower();
    }
    m_postTexts.reserve(m_posts.size());
    m_authors.reserve(m_posts.size());
    for (const Post& post : m_posts.items()) {
        m_postTexts << post.text.value_or(QString()).toLower();
        m_authors << post.author.displayNameOrEmpty().toLower();
    }
}

bool LocalSearchIndex::isMadeFrom(const AppLocalizations& texts, const QList<User>& friends, const QList<ChatRoom>& rooms,
                                  const PostList& posts) const {
    return texts.localeName() == m_locale && sameList(friends, m_friends) && sameList(rooms, m_rooms) && posts.isSameState(m_posts);
}

// The query must already be lowercase, as it is compared as it stands: "Anna" would miss the
// stored "anna".
LocalSearchResults LocalSearchIndex::search(const QString& query) const {
    LocalSearchResults found;
    // Every string contains the empty string, so without this check an empty query would fill the
    // results up to their limits.
    if (query.isEmpty()) {
        return found;
    }
    // Stops at the limit, so the matches kept are the first ones in source order.
    for (qsizetype i = 0; i < m_friends.size() && found.people.size() < kSearchPeopleShown; ++i) {
        if (m_names[i].contains(query) || m_emails[i].contains(query)) {
            found.people << m_friends[i];
        }
    }
    for (qsizetype i = 0; i < m_rooms.size() && found.chats.size() < kSearchChatsShown; ++i) {
        if (m_titles[i].contains(query)) {
            found.chats << m_rooms[i];
        }
    }
    const std::vector<Post>& posts = m_posts.items();
    for (qsizetype i = 0; i < qsizetype(posts.size()) && found.posts.size() < kSearchPostsShown; ++i) {
        if (m_postTexts[i].contains(query) || m_authors[i].contains(query)) {
            found.posts << posts[std::size_t(i)];
        }
    }
    return found;
}

} // namespace ravolin
