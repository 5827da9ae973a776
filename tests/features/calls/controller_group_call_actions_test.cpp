// What the chat screens take of group calls, over a real group call controller on fakes:
// my own call as the controller runs it, the live calls as the live list gives them, and
// a change told only when something the screens show changed.
#include "group_call_fixture.h"

#include "features/calls/controller_group_call_actions.h"

#include <QSignalSpy>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

class ControllerGroupCallActionsTest : public GroupCallControllerTest {
protected:
    ControllerGroupCallActions actions{controller};
    QSignalSpy changes{&actions, &GroupCallActions::changed};
};

TEST_F(ControllerGroupCallActionsTest, MyCallCountsFromJoiningUntilItEndsAndTheScreenFollows) {
    EXPECT_FALSE(actions.isInCall(u"g3"_s));
    joinWith({2, 3});
    EXPECT_TRUE(actions.isInCall(u"g3"_s));
    EXPECT_FALSE(actions.isInCall(u"g9"_s));
    EXPECT_FALSE(actions.screenHidden());
    ASSERT_GE(changes.count(), 1);

    // Mute and the links change the controller, not what the chat screens show.
    changes.clear();
    run(controller->toggleMute());
    ASSERT_TRUE(controller->muted());
    EXPECT_EQ(changes.count(), 0);

    controller->hideScreen();
    time->settle();
    EXPECT_TRUE(actions.screenHidden());
    EXPECT_EQ(changes.count(), 1);
    actions.showScreen();
    time->settle();
    EXPECT_FALSE(controller->screenHidden());
    EXPECT_EQ(changes.count(), 2);

    run(controller->leave());
    EXPECT_FALSE(actions.isInCall(u"g3"_s)) << "an ended call is no longer mine";
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(ControllerGroupCallActionsTest, LiveCallsAsTheListHasThemToldOncePerChange) {
    GroupCall live = groupCall(u"g5"_s, {participant(2, 1), participant(3, 2)}, CallState::active, 1, CallKind::video);
    live.maxParticipants = 2;
    const QMap<qint64, GroupCall> list{{kRoom, live}};
    actions.setLiveCalls(list);
    actions.setLiveCalls(list);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(actions.liveCallIn(kRoom), (LiveGroupCall{u"g5"_s, CallKind::video, 2, 2}));
    EXPECT_TRUE(actions.liveCallIn(kRoom)->isFull());
    EXPECT_EQ(actions.liveCallIn(8), std::nullopt);

    actions.setLiveCalls({});
    EXPECT_EQ(actions.liveCallIn(kRoom), std::nullopt);
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace ravolin::test
