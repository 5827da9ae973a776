/*
 * Works out which parts of a profile page show, from a few facts and with no other state. The own
 * profile is settled first and returns early, so the code after that deals only with other people.
 */
#include "features/people/ui/profile_access.h"

namespace ravolin {

ProfileAccess profileAccess(const ProfileFacts& facts) {
    ProfileAccess access;
    const bool friends = !facts.own && facts.friendship == Friendship::friends;
    access.canSeePosts = facts.own || friends;
    access.postsCount = access.canSeePosts;
    access.emailUnderName = friends;
    if (facts.own) {
        access.savedCount = true;
        access.emailInAbout = true;
        access.postsView = ProfilePostsView::content;
        return access;
    }
    access.activeNow = true;
    if (friends) {
        access.menu << QStringLiteral("unfriend");
    }
    access.menu << (facts.blocked ? QStringLiteral("unblock") : QStringLiteral("block")) << QStringLiteral("report");
    access.friendshipButtons = !facts.blocked && facts.friendship.has_value();
    access.sendMessage = !facts.blocked && facts.hasChatRepository;
    // Friendship is tested before the block: a blocked friend still gets the content, while a
    // blocked person who is no friend keeps the default, nothing.
    if (access.canSeePosts) {
        access.postsView = ProfilePostsView::content;
    } else if (facts.friendship && !facts.blocked) {
        access.postsView = ProfilePostsView::afterFriends;
    }
    return access;
}

} // namespace ravolin
