#include "features/people/ui/local_search.h"

#include "features/chat/ui/chat_texts.h"

namespace ravolin {

QString searchQueryOf(const QString& text) {
    return text.trimmed().toLower();
}

LocalSearchResults searchLocally(const QString& query, const AppLocalizations& texts, const QList<User>& friends,
                                 const QList<ChatRoom>& rooms, const PostList& posts) {
    LocalSearchResults found;
    if (query.isEmpty()) {
        return found;
    }
    const auto has = [&query](const QString& text) { return text.toLower().contains(query); };
    for (const User& person : friends) {
        if (found.people.size() == kSearchPeopleShown) {
            break;
        }
        if (has(person.displayName.value_or(QString())) || has(person.email.value_or(QString()))) {
            found.people << person;
        }
    }
    for (const ChatRoom& room : rooms) {
        if (found.chats.size() == kSearchChatsShown) {
            break;
        }
        if (has(chatRoomTitle(texts, room))) {
            found.chats << room;
        }
    }
    for (const Post& post : posts.items()) {
        if (found.posts.size() == kSearchPostsShown) {
            break;
        }
        if (has(post.text.value_or(QString())) || has(post.author.displayNameOrEmpty())) {
            found.posts << post;
        }
    }
    return found;
}

} // namespace ravolin
