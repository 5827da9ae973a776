// The text work of the media layer: ICE servers in webrtcbin's form, ICE attributes of
// session descriptions, and URIs on their way to a log.
#include "features/calls/media/ice_server_uris.h"
#include "features/calls/media/sdp_ice.h"
#include "features/media/media/gstreamer_runtime.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

TEST(CallMediaTextTest, IceServersTakeWebrtcbinsForm) {
    struct Case {
        QStringList urls;
        std::optional<QString> stun;
        QStringList turn;
    };
    const QList<Case> cases{
        {{u"stun:stun.example.com:3478"_s}, u"stun://stun.example.com:3478"_s, {}},
        {{u"stun:a:1"_s, u"stun:b:2"_s}, u"stun://a:1"_s, {}},
        {{u"turn:127.0.0.1:3478?transport=udp"_s},
         std::nullopt,
         {u"turn://us%3Aer%2F1:p%40ss%3Aw%2Brd%20%26@127.0.0.1:3478?transport=udp"_s}},
        {{u"turns:turn.example.com:443?transport=tcp"_s, u"TURN:[::1]:3478"_s},
         std::nullopt,
         {u"turns://us%3Aer%2F1:p%40ss%3Aw%2Brd%20%26@turn.example.com:443?transport=tcp"_s,
          u"turn://us%3Aer%2F1:p%40ss%3Aw%2Brd%20%26@[::1]:3478"_s}},
        {{u"https://example.com"_s, u"turn:"_s, u"turn:user@host"_s, u"nonsense"_s}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.urls.join(u' ').toStdString());
        const auto servers = webRtcBinIceServersOf({RtcIceServer{c.urls, u"us:er/1"_s, u"p@ss:w+rd &"_s}});
        EXPECT_EQ(servers.stunServer, c.stun);
        EXPECT_EQ(servers.turnServers, c.turn);
    }
}

TEST(CallMediaTextTest, UserInfoOfUrisIsHidden) {
    EXPECT_EQ(withUserInfoHidden(u"Adding turn server: turn://u%3A:s3cret@127.0.0.1:3478?transport=udp"_s),
              u"Adding turn server: turn://<hidden>@127.0.0.1:3478?transport=udp"_s);
    EXPECT_EQ(withUserInfoHidden(u"a turns://x:y@h and stun://h:1"_s), u"a turns://<hidden>@h and stun://h:1"_s);
    EXPECT_EQ(withUserInfoHidden(u"no uri here, mail me@example.com"_s), u"no uri here, mail me@example.com"_s);
}

TEST(CallMediaTextTest, IceCredentialsAreReadAndReplaced) {
    const QString sdp = u"v=0\r\na=group:BUNDLE 0 1\r\nm=audio 9 UDP 111\r\na=ice-ufrag:old1\r\na=ice-pwd:oldpassword\r\n"
                        u"a=mid:0\r\nm=video 9 UDP 96\r\na=ice-ufrag:old1\r\na=ice-pwd:oldpassword\r\na=mid:1\r\n"_s;
    EXPECT_EQ(iceCredentialsOf(sdp), (IceCredentials{u"old1"_s, u"oldpassword"_s}));
    EXPECT_FALSE(iceCredentialsOf(u"v=0\r\na=ice-ufrag:x\r\n"_s).has_value());
    const QString renewed = withIceCredentials(sdp, IceCredentials{u"new2"_s, u"newpassword"_s});
    EXPECT_EQ(renewed.count(u"a=ice-ufrag:new2\r\n"_s), 2);
    EXPECT_EQ(renewed.count(u"a=ice-pwd:newpassword\r\n"_s), 2);
    EXPECT_FALSE(renewed.contains(u"old"_s));

    const QString withLocal = withCandidates(sdp, {{0, u"candidate:1 1 udp 1 127.0.0.1 5000 typ host"_s},
                                                   {1, u"candidate:2 1 udp 1 127.0.0.1 5002 typ host"_s},
                                                   {0, u"candidate:3 1 tcp 1 127.0.0.1 9 typ host tcptype active"_s},
                                                   {4, u"candidate:9 1 udp 1 127.0.0.1 9 typ host"_s}});
    EXPECT_EQ(withLocal,
              u"v=0\r\na=group:BUNDLE 0 1\r\nm=audio 9 UDP 111\r\na=ice-ufrag:old1\r\na=ice-pwd:oldpassword\r\na=mid:0\r\n"
              u"a=candidate:1 1 udp 1 127.0.0.1 5000 typ host\r\na=candidate:3 1 tcp 1 127.0.0.1 9 typ host tcptype active\r\n"
              u"m=video 9 UDP 96\r\na=ice-ufrag:old1\r\na=ice-pwd:oldpassword\r\na=mid:1\r\n"
              u"a=candidate:2 1 udp 1 127.0.0.1 5002 typ host\r\n"_s);
}

} // namespace
} // namespace ravolin::test
