// Group call media on webrtcbin: each side's microphone and camera opened once and sent
// on every link, what each link receives measured, a voice call's two-way video section
// and the video bitrate cap.
#include "media_pair.h"

#include "core/async/detach.h"
#include "core/async/run_task.h"
#include "core/async/timer_factory.h"
#include "features/calls/group_media.h"
#include "features/calls/media/gst_peer_connection.h"
#include "features/calls/media/gst_rtp_sender.h"
#include "features/calls/media/gst_web_rtc_stack.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;


// One side of a group call: its stack with a tone and a camera of its own, and its media.
struct Side {
    Side(int tone, const QString& colour, bool video)
        : stack(std::make_shared<GstWebRtcStack>(testToneSettings(tone, {testCamera(colour)}))),
          opener(std::make_shared<LocalMediaOpener>(stack, std::make_shared<QtTimerFactory>())),
          local(runTask(GroupLocalMedia::open(opener, video), 30s)) {}
    ~Side() { runTask(local->close(), 10s); }

    std::shared_ptr<GstWebRtcStack> stack;
    std::shared_ptr<LocalMediaOpener> opener;
    std::shared_ptr<GroupLocalMedia> local;
};

// A link between two sides: each side's media for it, candidates carried directly.
struct Link {
    Link(Side& offerer, Side& answerer)
        : offering(runTask(GroupPeerMedia::open(offerer.local, loopbackIce()), 10s)),
          answering(runTask(GroupPeerMedia::open(answerer.local, loopbackIce()), 10s)) {
        QObject::connect(offering.get(), &GroupPeerMedia::localCandidate, answering.get(), [this](const QJsonObject& c) {
            detach(answering->addRemoteCandidate(c), u"test: candidate"_s);
        });
        QObject::connect(answering.get(), &GroupPeerMedia::localCandidate, offering.get(), [this](const QJsonObject& c) {
            detach(offering->addRemoteCandidate(c), u"test: candidate"_s);
        });
        for (auto* media : {offering.get(), answering.get()}) {
            QObject::connect(media, &GroupPeerMedia::linkChanged, media, [this, media](CallLink link) {
                (media == offering.get() ? offeringLink : answeringLink) = link;
            });
        }
    }

    void negotiate() {
        offer = runTask(offering->makeOffer(false), 10s);
        answer = runTask(answering->answer(offer), 10s);
        runTask(offering->applyAnswer(answer), 10s);
    }
    bool connected() const { return offeringLink == CallLink::connected && answeringLink == CallLink::connected; }

    std::shared_ptr<GroupPeerMedia> offering;
    std::shared_ptr<GroupPeerMedia> answering;
    std::optional<CallLink> offeringLink;
    std::optional<CallLink> answeringLink;
    QJsonObject offer;
    QJsonObject answer;
};

// The media section of kind in a description, up to the next one.
QString sectionOf(const QJsonObject& description, const QString& kind) {
    const QString sdp = description.value("sdp"_L1).toString();
    const qsizetype start = sdp.indexOf(u"m="_s + kind);
    if (start < 0) {
        return {};
    }
    const qsizetype end = sdp.indexOf(u"\nm="_s, start + 1);
    return sdp.mid(start, end < 0 ? -1 : end - start);
}

// How many elements of the pipeline, at any depth, the factory of that name made.
int elementsMadeBy(GstElement* pipeline, const char* factoryName) {
    int made = 0;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    // webrtcbin may still add elements of its own: a walk they change starts again.
    for (GstIteratorResult step = gst_iterator_next(elements, &item); step != GST_ITERATOR_DONE && step != GST_ITERATOR_ERROR;
         step = gst_iterator_next(elements, &item)) {
        if (step == GST_ITERATOR_RESYNC) {
            made = 0;
            gst_iterator_resync(elements);
            continue;
        }
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        made += factory && g_str_equal(GST_OBJECT_NAME(factory), factoryName) ? 1 : 0;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return made;
}

double levelOf(GroupPeerMedia& media) {
    return runTask(media.remoteLevel(), 5s).value_or(-1);
}

TEST(GroupMediaRealTest, AVoiceCallNegotiatesTwoWayVideoAndACameraTurnedOnLaterIsSeenWithoutANewOffer) {
    Side ada(440, u"red"_s, false);
    Side bo(660, u"blue"_s, false);
    Link link(ada, bo);
    link.negotiate();
    EXPECT_TRUE(sectionOf(link.offer, u"video"_s).contains(u"a=sendrecv"_s)) << sectionOf(link.offer, u"video"_s).toStdString();
    EXPECT_TRUE(sectionOf(link.answer, u"video"_s).contains(u"a=sendrecv"_s)) << sectionOf(link.answer, u"video"_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return link.connected(); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return levelOf(*link.answering) > kToneLevel && levelOf(*link.offering) > kToneLevel; }, 10s));
    EXPECT_FALSE(link.answering->renderer().hasFrame());

    runTask(ada.local->setCamera(true), 30s);
    EXPECT_TRUE(waitUntil([&] { return seesColour(link.answering->renderer(), Qt::red); }, 10s)) << "the answering side sees it";
    EXPECT_TRUE(seesColour(ada.local->renderer(), Qt::red)) << "the preview shows it";
    runTask(bo.local->setCamera(true), 30s);
    EXPECT_TRUE(waitUntil([&] { return seesColour(link.offering->renderer(), Qt::blue); }, 10s)) << "and the other way";
    // Off, the camera is closed and nothing more is sent; on again, it is seen again.
    runTask(ada.local->setCamera(false), 10s);
    EXPECT_EQ(ada.local->currentVideoTrack(), nullptr);
    runTask(ada.local->setCamera(true), 30s);
    EXPECT_TRUE(waitUntil([&] { return seesColour(link.answering->renderer(), Qt::red); }, 10s));
}

TEST(GroupMediaRealTest, OneMicrophoneFeedsEveryLinkAndEachLinkHearsItsOwnSide) {
    Side ada(440, u"red"_s, false);
    Side bo(550, u"green"_s, false);
    Side cy(660, u"blue"_s, false);
    Link adaBo(bo, ada);
    Link adaCy(cy, ada);
    Link boCy(cy, bo);
    for (Link* link : {&adaBo, &adaCy, &boCy}) {
        link->negotiate();
    }
    ASSERT_TRUE(waitUntil([&] { return adaBo.connected() && adaCy.connected() && boCy.connected(); }, 15s));
    // Each side opened its microphone once.
    for (Side* side : {&ada, &bo, &cy}) {
        EXPECT_EQ(side->local->stream()->audioTracks().size(), 1);
    }
    const auto everyLinkHears = [&] {
        for (Link* link : {&adaBo, &adaCy, &boCy}) {
            if (levelOf(*link->offering) < kToneLevel || levelOf(*link->answering) < kToneLevel) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(everyLinkHears, 10s));
    EXPECT_GT(runTask(ada.local->ownLevel(), 5s).value_or(0), kToneLevel);

    runTask(ada.local->setMuted(true));
    EXPECT_TRUE(waitUntil([&] { return levelOf(*adaBo.offering) < kSilenceLevel && levelOf(*adaCy.offering) < kSilenceLevel; }, 5s))
        << "Bo and Cy hear Ada no more";
    EXPECT_GT(levelOf(*boCy.offering), kToneLevel) << "Cy still hears Bo";
    EXPECT_GT(levelOf(*adaBo.answering), kToneLevel) << "Ada still hears Bo";

    // One playback per side: every link's audio goes into the one mixer its echo
    // canceller hears.
    auto* connection = dynamic_cast<GstPeerConnection*>(adaBo.answering->peerConnection());
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->pipeline(), dynamic_cast<GstPeerConnection*>(adaCy.answering->peerConnection())->pipeline());
    GstElement* mixer = gst_bin_get_by_name(GST_BIN(connection->pipeline()), "mix");
    EXPECT_EQ(GST_ELEMENT(mixer)->numsinkpads, 3) << "silence and the two links";
    gst_object_unref(mixer);
    // The two links send the same packets: the microphone is encoded once.
    EXPECT_EQ(elementsMadeBy(connection->pipeline(), "opusenc"), 1);
}

TEST(GroupMediaRealTest, TheBitrateCapReachesTheLinksEncoder) {
    Side ada(440, u"red"_s, true);
    Side bo(660, u"blue"_s, true);
    Link link(ada, bo);
    link.negotiate();
    ASSERT_TRUE(waitUntil([&] { return link.connected(); }, 10s));
    const auto encoderBitrate = [&link] {
        for (const auto& sender : link.offering->peerConnection()->senders()) {
            if (const auto* video = dynamic_cast<const GstRtpSender*>(sender.get()); video && video->kind() == "video"_L1) {
                return video->encoderBitrate().value_or(0);
            }
        }
        return 0;
    };
    runTask(link.offering->setBitrate(250'000));
    EXPECT_EQ(encoderBitrate(), 250'000);
    runTask(link.offering->setBitrate(350'000));
    EXPECT_EQ(encoderBitrate(), 350'000);
    EXPECT_TRUE(waitUntil([&] { return seesColour(link.answering->renderer(), Qt::red); }, 10s));
}

} // namespace
} // namespace ravolin::test
