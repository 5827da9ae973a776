// The avatar picture of a call's peer, through the app's media image cache over a real
// backend: addresses signed anew (another query) share one cache entry.
#include "core/async/run_task.h"
#include "core/state/provider_container.h"
#include "core/ui/image_source.h"
#include "features/calls/call_peer_avatar.h"
#include "features/media/media_cache_manager.h"
#include "support/fake_time.h"
#include "test_backend.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// The user id, the name and the flag stay the same for each peer, so two peers made here differ
// only in their address. The address is passed on as text with its query, which is the part the
// cache key has to leave out.
CallPeer peerAt(const QUrl& address) {
    return CallPeer{2, u"Saraa"_s, address.toString(), false};
}

TEST(CallPeerAvatar, AddressesThatDifferInTheirQueryShareOneCacheEntry) {
    auto time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend(testbackend::TestBackend::Options{{}, time, time, {}});
    backend.start();
    // The eight bytes of the PNG signature and 200 filler bytes. The tests compare bytes and
    // decode nothing, so no real picture is needed.
    const QByteArray picture = QByteArrayLiteral("\x89PNG\r\n\x1a\n") + QByteArray(200, 'a');
    backend.putMedia(u"saraa.png"_s, picture);
    QTemporaryDir folder;
    auto cache = std::make_shared<MediaCacheManager>(folder.filePath(u"ravolinMedia"_s), time, time);
    ProviderContainer container({mediaCacheManagerProvider.overrideWithValue(cache)});

    QUrl first = backend.mediaUrl(u"saraa.png"_s);
    first.setQuery(u"sig=one&exp=1"_s);
    QUrl renewed = backend.mediaUrl(u"saraa.png"_s);
    renewed.setQuery(u"sig=two&exp=2"_s);
    const auto firstImage = callPeerAvatarImage(container, peerAt(first));
    const auto renewedImage = callPeerAvatarImage(container, peerAt(renewed));
    ASSERT_NE(firstImage, nullptr);
    // Equal keys are what let the second image find the first one's entry. The next check shows
    // that the signature is left out of the key altogether.
    EXPECT_EQ(firstImage->key(), renewedImage->key());
    EXPECT_FALSE(firstImage->key().contains(u"sig="_s));

    // The order matters: the first load fetches the picture and fills the cache, and the second
    // must find it there. The backend therefore counts one request for two loads.
    EXPECT_EQ(runTask(firstImage->loadBytes()), picture);
    EXPECT_EQ(runTask(renewedImage->loadBytes()), picture);
    EXPECT_EQ(backend.received(u"/storage/saraa.png"_s).size(), 1) << "the second address came from the cache";
    runTask(cache->emptyCache());
}

TEST(CallPeerAvatar, APeerWithoutAnAddressHasNoPicture) {
    ProviderContainer container;
    // Three ways to have no address: no peer at all, a peer known by its id alone, and a peer
    // whose address is an empty string.
    EXPECT_EQ(callPeerAvatarImage(container, std::nullopt), nullptr);
    EXPECT_EQ(callPeerAvatarImage(container, CallPeer::ofUserId(2)), nullptr);
    EXPECT_EQ(callPeerAvatarImage(container, CallPeer{2, u"Saraa"_s, QString(), false}), nullptr);
}

} // namespace
} // namespace ravolin::test
