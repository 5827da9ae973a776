/*
 * Follows one user's online flag, as a second user's API client reads it, through connecting,
 * hiding presence, showing it again and pausing.
 */
#include "features/chat/chat_repository_fixture.h"
#include "features/people/people_api.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

using UserPresence = ChatRepositoryFixture;

TEST_F(UserPresence, AUserIsOnlineWhileTheirChatSocketIsOpenUnlessTheyHidePresence) {
    const UsersApi peersView(signedInClient(peer.id, std::make_shared<MemorySecureStore>()));
    EXPECT_FALSE(runTask(peersView.getUser(me.id)).online);
    connectAndSync();
    EXPECT_TRUE(runTask(peersView.getUser(me.id)).online);
    backend.accounts().updateProfile(me.id, QJsonObject{{u"showPresence"_s, false}});
    EXPECT_FALSE(runTask(peersView.getUser(me.id)).online);
    // Presence is shown again before the pause, so the last false can come only from the closed
    // socket and not from the hidden setting.
    backend.accounts().updateProfile(me.id, QJsonObject{{u"showPresence"_s, true}});
    repository->pause();
    ASSERT_TRUE(waitFor([&] { return !backend.chatSockets().isOnline(me.id); }));
    EXPECT_FALSE(runTask(peersView.getUser(me.id)).online);
}
