// Which call view the overlay lays over the app, for every pair of phases of the
// one-to-one and the group call, with the return bar and the ringing announcement.
#include "core/l10n/app_localizations.h"
#include "features/calls/call_overlay_choice.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

const AppLocalizationsEn kEnglish;

using View = CallOverlayView;
constexpr std::optional<CallPhase> kNoDirect;
constexpr std::optional<GroupCallPhase> kNoGroup;

struct Case {
    const char* name;
    std::optional<CallPhase> direct;
    std::optional<GroupCallPhase> group;
    bool hidden;
    bool ownIncoming;
    View view;
    bool bar;
};

CallOverlayInputs inputsOf(const Case& c) {
    CallOverlayInputs inputs;
    inputs.directPhase = c.direct;
    inputs.callerName = QStringLiteral("Saraa");
    inputs.directKind = CallKind::video;
    inputs.groupPhase = c.group;
    inputs.groupScreenHidden = c.hidden;
    inputs.groupRoomName = QStringLiteral("Hikers");
    inputs.groupStarterName = QStringLiteral("Ann");
    inputs.ownIncoming = c.ownIncoming;
    return inputs;
}

TEST(CallOverlayChoice, EveryPairOfPhasesChoosesItsView) {
    const Case cases[] = {
        // The one-to-one call wins whenever it is not idle, whatever the group call does.
        {"outgoing", CallPhase::outgoing, kNoGroup, false, true, View::directCall, false},
        {"connecting during a group call", CallPhase::connecting, GroupCallPhase::inCall, false, true, View::directCall, false},
        {"active", CallPhase::active, GroupCallPhase::idle, false, true, View::directCall, false},
        {"reconnecting", CallPhase::reconnecting, kNoGroup, false, true, View::directCall, false},
        {"ended over a group ending", CallPhase::ended, GroupCallPhase::ended, false, true, View::directCall, false},
        {"ringing", CallPhase::incoming, kNoGroup, false, true, View::directIncoming, false},
        {"ringing during a group call", CallPhase::incoming, GroupCallPhase::inCall, false, true, View::directIncoming, false},
        {"ringing, the system shows it", CallPhase::incoming, GroupCallPhase::inCall, false, false, View::none, false},
        // With the one-to-one call idle or absent the group call decides.
        {"group ringing", CallPhase::idle, GroupCallPhase::incoming, false, true, View::groupIncoming, false},
        {"group ringing, the system shows it", kNoDirect, GroupCallPhase::incoming, false, false, View::none, false},
        {"group joining", CallPhase::idle, GroupCallPhase::joining, false, true, View::groupCall, false},
        {"group joining hidden", CallPhase::idle, GroupCallPhase::joining, true, true, View::none, false},
        {"group in call", kNoDirect, GroupCallPhase::inCall, false, true, View::groupCall, false},
        {"group in call hidden", CallPhase::idle, GroupCallPhase::inCall, true, true, View::none, true},
        {"group ended", CallPhase::idle, GroupCallPhase::ended, false, true, View::groupCall, false},
        {"group ended while hidden", kNoDirect, GroupCallPhase::ended, true, true, View::groupCall, false},
        {"both idle", CallPhase::idle, GroupCallPhase::idle, false, true, View::none, false},
        {"signed out", kNoDirect, kNoGroup, false, false, View::none, false},
        // A one-to-one call over a hidden group call takes the bar away until it is over.
        {"one-to-one over a hidden group call", CallPhase::active, GroupCallPhase::inCall, true, true, View::directCall, false},
        {"its ended view over a hidden group call", CallPhase::ended, GroupCallPhase::inCall, true, true, View::directCall, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CallOverlayChoice choice = chooseCallOverlay(inputsOf(c), kEnglish);
        EXPECT_EQ(choice.view, c.view);
        EXPECT_EQ(choice.showBar, c.bar);
        EXPECT_EQ(choice.barHeight, c.bar ? kReturnBarHeight : 0);
    }
}

TEST(CallOverlayChoice, TheBarSitsBelowTheTopInset) {
    CallOverlayInputs inputs;
    inputs.groupPhase = GroupCallPhase::inCall;
    inputs.groupScreenHidden = true;
    inputs.topInset = 24;
    EXPECT_EQ(chooseCallOverlay(inputs, kEnglish).barHeight, 72);
}

TEST(CallOverlayChoice, OnlyARingingViewIsAnnounced) {
    const Case ringing{"", CallPhase::incoming, GroupCallPhase::inCall, false, true, View::directIncoming, false};
    EXPECT_EQ(chooseCallOverlay(inputsOf(ringing), kEnglish).announcement, QStringLiteral("Saraa, Video call"));
    const Case groupRinging{"", CallPhase::idle, GroupCallPhase::incoming, false, true, View::groupIncoming, false};
    EXPECT_EQ(chooseCallOverlay(inputsOf(groupRinging), kEnglish).announcement,
              QStringLiteral("Hikers, Ann is calling, Group voice call"));
    for (const Case& silent : {Case{"", CallPhase::incoming, kNoGroup, false, false, View::none, false},
                               Case{"", kNoDirect, GroupCallPhase::incoming, false, false, View::none, false},
                               Case{"", CallPhase::outgoing, kNoGroup, false, true, View::directCall, false},
                               Case{"", CallPhase::idle, GroupCallPhase::inCall, false, true, View::groupCall, false}}) {
        EXPECT_TRUE(chooseCallOverlay(inputsOf(silent), kEnglish).announcement.isEmpty());
    }
}

} // namespace
} // namespace ravolin::test
