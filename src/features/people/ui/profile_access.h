#pragma once

#include "features/people/user.h"

#include <QStringList>
#include <optional>

namespace ravolin {

// What decides who sees what on a profile page.
struct ProfileFacts {
    bool own = false;
    // None: not known.
    std::optional<Friendship> friendship;
    bool blocked = false;
    bool hasChatRepository = false;
};

// What the Posts and Media tabs show.
enum class ProfilePostsView {
    content,
    // "Posts show once you are friends".
    afterFriends,
    nothing,
};

// What a profile page shows of a user, by the facts.
struct ProfileAccess {
    // The menu's values in order ("unfriend", "block" or "unblock", "report"); empty: no menu.
    QStringList menu;
    bool friendshipButtons = false;
    bool sendMessage = false;
    bool emailUnderName = false;
    bool activeNow = false;
    bool postsCount = false;
    bool savedCount = false;
    // The user's posts can be seen (and their list is loaded).
    bool canSeePosts = false;
    ProfilePostsView postsView = ProfilePostsView::nothing;
    bool emailInAbout = false;

    bool operator==(const ProfileAccess&) const = default;
};

// Friends see each other's posts, e-mail and post count; a blocked person sees none of the
// buttons and no message button, and keeps only what friendship still gives while it
// lasts; the own profile shows no buttons, no menu and no presence.
ProfileAccess profileAccess(const ProfileFacts& facts);

} // namespace ravolin
