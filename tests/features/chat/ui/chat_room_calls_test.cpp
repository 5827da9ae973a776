// Calls in the chat room: the header's call buttons of a direct room and of a group, the
// banner of a group's live call and the call cards of the message list with their buttons, over the real repository and store, a real
// call controller (whose media the test refuses) and the group calls as the test sets
// them; and a gallery of both in both themes and languages.
#include "chat_screen_fixture.h"
#include "chat_ui_fixtures.h"
#include "features/calls/stand_in_group_calls.h"

#include "core/net/api_client.h"
#include "core/theme/app_palette.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/themed_text.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_media_opener.h"
#include "features/calls/call_providers.h"
#include "features/calls/direct_call_buttons.h"
#include "features/calls/group_call_banner.h"
#include "features/calls/group_call_buttons.h"
#include "features/chat/ui/call_card_overlays.h"

#include <QPushButton>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

// The camera and microphone never open: a call that starts ends at once.
class RefusingMediaOpener final : public CallMediaOpener {
public:
    // The base class gets null for both of its parts, which is enough here because the open()
    // below replaces the inherited one and touches neither.
    RefusingMediaOpener() : CallMediaOpener(nullptr, nullptr) {}
    // With no co_await or co_return in it this is a plain function, not a coroutine: the exception
    // leaves the call itself, before there is a task to await.
    QCoro::Task<std::shared_ptr<CallMediaSession>> open(bool) override { throw MediaPermissionDenied(); }
};

// Rooms and their calls are written straight into my local store, so no call has to take place
// first. A test stores its rooms, then calls open() for the window and openRoom() for a room. What
// happens afterwards is driven through groupCalls and callActiveProvider, followed by settle() so
// that the widgets catch up.
class ChatRoomCallsTest : public ChatScreenFixture {
protected:
    ChatRoomCallsTest() { make(); }

    // A direct room with the peer, blocked as given, with calls as its messages.
    void storeDirectRoom(qint64 id, std::optional<BlockedBy> blocked = std::nullopt, bool peerDeleted = false) {
        ChatRoom room;
        room.id = id;
        room.peer = ChatPeer{peer.id, u"Bo"_s, {}, {}, peerDeleted, false};
        room.blocked = blocked;
        storeWithCalls(room);
    }

    void storeGroupRoom(qint64 id, bool left = false) {
        ChatRoom room;
        room.id = id;
        room.kind = ChatKind::group;
        room.name = u"Hikers"_s;
        room.members = {member(me.id, u"Me"_s), member(peer.id, u"Bo"_s)};
        room.myRole = left ? std::nullopt : std::optional<MemberRole>(MemberRole::member);
        storeWithCalls(room);
    }

    // Bo's video call I missed, then my voice call we talked in for 12:34.
    void storeWithCalls(ChatRoom room) {
        const bool group = room.kind == ChatKind::group;
        // The day comes from the fake clock and the time is fixed at 09:05, because the cards'
        // accessible names are compared with 09:05 and, 60 seconds later, 09:06.
        const QDateTime morning = QDateTime(time->now().date(), QTime(9, 5));
        // Matches the sequence numbers 1 and 2 of the two messages stored below; another message
        // here would need this raised too.
        room.lastSeq = 2;
        room.updatedAt = Timestamp::fromDateTime(morning);
        runTask(store->upsertRoom(room));
        // The actor decides whose call it was: the peer for the first, me for the second. The
        // length is in seconds, so 754 is 12 * 60 + 34 and the card reads 12:34. The call ids
        // carry the room's id, as in "missed-601", which keeps them apart when a test stores
        // several rooms.
        runTask(store->storeServerMessages(
            room.id, {callMessage(room.id, 1, peer.id, CallEventSummary{u"missed-%1"_s.arg(room.id), u"VIDEO"_s, u"MISSED"_s, 0, group, 1}, morning),
                      callMessage(room.id, 2, me.id, CallEventSummary{u"talked-%1"_s.arg(room.id), u"VOICE"_s, u"HANGUP"_s, 754, group, 2},
                                  morning.addSecs(60))}));
    }

    // Starts from an ordinary sent message and turns it into a system event: the text goes, and
    // the call travels in the event. The ids are built from room and sequence number, so message 2
    // of room 601 has the client id "c601-2", the key by which card() finds it.
    static ChatMessage callMessage(qint64 roomId, qint64 seq, qint64 actor, const CallEventSummary& call, const QDateTime& at) {
        ChatMessage message = sentMessage(seq, actor, QString(), at, roomId);
        message.id = u"m%1-%2"_s.arg(roomId).arg(seq);
        message.clientId = u"c%1-%2"_s.arg(roomId).arg(seq);
        message.text.reset();
        message.kind = MessageKind::system;
        SystemEvent event;
        event.type = u"call"_s;
        event.actor = actor;
        event.call = call;
        message.system = event;
        return message;
    }

    void open(Look look = {}) {
        openWindow(look, {apiClientProvider.overrideWithValue(client),
                          callMediaOpenerProvider.overrideWithValue(std::static_pointer_cast<CallMediaOpener>(std::make_shared<RefusingMediaOpener>())),
                          callControllerProvider.overrideWith(createCallController),
                          groupCallActionsProvider.overrideWithValue(std::static_pointer_cast<GroupCallActions>(groupCalls))});
    }

    // Read from the current window's container, so open() must have run before.
    std::shared_ptr<CallController> controller() { return scope->container().read(callControllerProvider); }

    // The view over the card of the message with that client id, once it is in sight.
    CallCardView* card(ChatRoomScreen& screen, const QString& clientId) {
        // The order matters: pending work is settled first, then repaint() paints at once instead
        // of queueing a paint, and the card is looked up after that. The result can be null, which
        // is why tests assert it before use.
        settle();
        screen.messageList()->viewport()->repaint();
        return screen.messageList()->callCardOf(clientId);
    }

    // Also false when no such button shows, so a false result alone does not tell a hidden button
    // from a disabled one. Tests that care about the difference check shown() or isVisible() as
    // well.
    bool enabled(const QString& key) {
        auto* button = shown<QAbstractButton>(key);
        return button && button->isEnabled();
    }

    // Shared between the test and the window: the test sets the live call and my own call on it,
    // and the buttons leave their requests in its actions list as text such as "start 701 VIDEO".
    std::shared_ptr<StandInGroupCalls> groupCalls = std::make_shared<StandInGroupCalls>();
};

// The rooms hold the same two calls and differ only in the block or the deleted peer, so any
// difference on screen comes from that. A block keeps the header buttons in view but disabled,
// while the card loses its button altogether; a deleted peer removes the header buttons as well.
TEST_F(ChatRoomCallsTest, ABlockedRoomHasDisabledButtonsAndCardsWithoutActionADeletedPeerNoCallAtAll) {
    storeDirectRoom(601);
    storeDirectRoom(602, BlockedBy::me);
    storeDirectRoom(603, BlockedBy::them);
    storeDirectRoom(604, std::nullopt, true);
    open();
    const struct {
        qint64 roomId;
        const char* what;
        bool buttonsShown;
        bool buttonsEnabled;
        bool cardAction;
    } cases[] = {
        {601, "a direct room", true, true, true},
        {602, "blocked by me", true, false, false},
        {603, "blocked by them", true, false, false},
        {604, "a deleted peer", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChatRoomScreen* screen = openRoom(c.roomId);
        EXPECT_EQ(shown(u"voiceCall"_s) != nullptr, c.buttonsShown);
        EXPECT_EQ(shown(u"videoCall"_s) != nullptr, c.buttonsShown);
        EXPECT_EQ(enabled(u"voiceCall"_s), c.buttonsEnabled);
        EXPECT_EQ(enabled(u"videoCall"_s), c.buttonsEnabled);
        CallCardView* missed = card(*screen, u"c%1-1"_s.arg(c.roomId));
        ASSERT_NE(missed, nullptr);
        EXPECT_EQ(missed->objectName(), u"callCard-missed-%1"_s.arg(c.roomId));
        // isVisibleTo() asks whether the button would show if its card did, so the answer does not
        // depend on the state of the widgets around the card.
        EXPECT_EQ(missed->button()->isVisibleTo(missed), c.cardAction);
        // Every room uses the same button names, so this screen has to go before the next one
        // opens, or a lookup by name could meet the wrong room's buttons.
        delete screen;
    }
}

TEST_F(ChatRoomCallsTest, TheHeaderAndTheCardsCallThePeerAndARunningCallDisablesThem) {
    storeDirectRoom(601);
    open();
    ChatRoomScreen* screen = openRoom(601);
    EXPECT_EQ(screen->callButtons()->voice()->accessibleName(), u"Voice call"_s);
    EXPECT_EQ(screen->callButtons()->video()->accessibleName(), u"Video call"_s);
    CallCardView* missed = card(*screen, u"c601-1"_s);
    CallCardView* talked = card(*screen, u"c601-2"_s);
    ASSERT_TRUE(missed && talked);
    EXPECT_EQ(missed->button()->text(), u"Call back"_s);
    EXPECT_EQ(missed->accessibleName(), u"Missed video call, 09:05"_s);
    EXPECT_EQ(talked->button()->text(), u"Call again"_s);
    // The stored 754 seconds appear as 12:34, and the second call lies 60 seconds after the 09:05
    // one, hence 09:06.
    EXPECT_EQ(talked->accessibleName(), u"Voice call, 12:34 · 09:06"_s);
    EXPECT_TRUE(missed->button()->isEnabled());

    // "Call back" on the missed video call calls Bo back by video from this room.
    QTest::mouseClick(missed->button(), Qt::LeftButton);
    settle();
    // The media refuses to open, so the call cannot run on. Either a call or a peer in the
    // controller is accepted as proof that the click arrived.
    ASSERT_TRUE(controller()->call() || controller()->peer());
    EXPECT_EQ(controller()->kind(), CallKind::video);
    EXPECT_EQ(controller()->peer()->userId, peer.id);

    // The flag is set by hand, so this part does not depend on how the refused call above ended.
    // The same two card views are checked before and after, which shows that they follow the flag
    // without the room being opened again.
    scope->container().read(callActiveProvider.notifier()).setState(true);
    settle();
    EXPECT_FALSE(enabled(u"voiceCall"_s));
    EXPECT_FALSE(enabled(u"videoCall"_s));
    EXPECT_TRUE(missed->button()->isVisible()) << "shown, but disabled";
    EXPECT_FALSE(missed->button()->isEnabled());
    EXPECT_FALSE(talked->button()->isEnabled());
    scope->container().read(callActiveProvider.notifier()).setState(false);
    settle();
    EXPECT_TRUE(talked->button()->isEnabled());
}

TEST_F(ChatRoomCallsTest, AGroupsCardsOfferNoCallWhileItsCallIsLiveOrAfterILeft) {
    storeGroupRoom(701);
    storeGroupRoom(702, true);
    open();
    ChatRoomScreen* screen = openRoom(701);
    EXPECT_EQ(screen->callButtons()->isVisibleTo(screen), false) << "a group's header has no direct call buttons";
    CallCardView* missed = card(*screen, u"c701-1"_s);
    ASSERT_NE(missed, nullptr);
    EXPECT_EQ(missed->button()->text(), u"Call back"_s) << "a missed group call";
    ASSERT_TRUE(missed->button()->isVisibleTo(missed));
    QTest::mouseClick(missed->button(), Qt::LeftButton);
    settle();
    // The kind is taken from the card: the missed call was a video call, so calling back starts
    // video.
    EXPECT_EQ(groupCalls->actions, QStringList{u"start 701 VIDEO"_s});

    // The last two values are the people in the call and its limit, here 2 of 6, so the call has
    // room. The card still hides its button: a live call is to be joined, not started a second
    // time.
    groupCalls->setLive(701, LiveGroupCall{u"live"_s, CallKind::voice, 2, 6});
    settle();
    // Looked up again after each change, so that the check follows the settling and repainting
    // that card() does.
    missed = card(*screen, u"c701-1"_s);
    EXPECT_FALSE(missed->button()->isVisibleTo(missed)) << "no call again while the group's call is live";
    groupCalls->setLive(701, std::nullopt);
    settle();
    missed = card(*screen, u"c701-1"_s);
    EXPECT_TRUE(missed->button()->isVisibleTo(missed));
    delete screen;

    screen = openRoom(702);
    CallCardView* left = card(*screen, u"c702-1"_s);
    ASSERT_NE(left, nullptr);
    EXPECT_FALSE(left->button()->isVisibleTo(left)) << "a group I left";
    delete screen;
}

TEST_F(ChatRoomCallsTest, AGroupsHeaderStartsItsCallOrJoinsTheLiveOneAndTheBannerSaysWhatICanDo) {
    storeGroupRoom(701);
    open();
    ChatRoomScreen* screen = openRoom(701);
    ASSERT_NE(shown(u"voiceCall"_s), nullptr) << "no live call: the room's call can be started";
    EXPECT_EQ(shown(u"groupCallJoinButton"_s), nullptr);
    EXPECT_EQ(shown(u"groupCallBanner"_s), nullptr);
    QTest::mouseClick(shown<QAbstractButton>(u"videoCall"_s), Qt::LeftButton);
    settle();
    EXPECT_EQ(groupCalls->actions, QStringList{u"start 701 VIDEO"_s});
    // Emptied after each check, so that the next one compares the whole list and would also notice
    // an action nobody asked for.
    groupCalls->actions.clear();

    groupCalls->setLive(701, LiveGroupCall{u"live"_s, CallKind::video, 2, 6});
    settle();
    EXPECT_EQ(shown(u"voiceCall"_s), nullptr) << "only the join button shows while the call is live";
    EXPECT_EQ(shown(u"videoCall"_s), nullptr);
    RvIconButton* join = screen->groupCallButtons()->join();
    ASSERT_EQ(shown(u"groupCallJoinButton"_s), join);
    EXPECT_EQ(join->accessibleName(), u"Join the group call"_s);
    EXPECT_EQ(join->icon(), AppIcon::videoCall);
    GroupCallBanner* banner = screen->groupCallBanner();
    ASSERT_EQ(shown(u"groupCallBanner"_s), banner);
    EXPECT_EQ(banner->title()->text(), u"Group video call · 2 people"_s);
    EXPECT_FALSE(banner->note()->isVisibleTo(banner));
    ASSERT_EQ(shown(u"groupCallJoin"_s), banner->button());
    EXPECT_EQ(banner->button()->text(), u"Join"_s);
    // The header's button and the banner's button lead to the same action, so the list must hold
    // the same entry twice, each with the live call's id and kind.
    QTest::mouseClick(join, Qt::LeftButton);
    QTest::mouseClick(banner->button(), Qt::LeftButton);
    settle();
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, and
    // the comma inside the list would split it into two macro arguments.
    EXPECT_EQ(groupCalls->actions, (QStringList{u"join live VIDEO"_s, u"join live VIDEO"_s}));
    groupCalls->actions.clear();

    // Another call of mine disables joining; "Return to call" stays usable.
    scope->container().read(callActiveProvider.notifier()).setState(true);
    settle();
    EXPECT_FALSE(enabled(u"groupCallJoinButton"_s));
    EXPECT_FALSE(enabled(u"groupCallJoin"_s));
    // The id equals that of the live call, which is what makes the call mine. callActiveProvider
    // is still true at this point, so the enabled button shows that returning is not held back by
    // the flag that blocks joining.
    groupCalls->setMine(u"live"_s, true);
    settle();
    EXPECT_EQ(banner->note()->text(), u"You're in this call"_s);
    ASSERT_TRUE(enabled(u"groupCallReturn"_s));
    EXPECT_EQ(banner->button()->text(), u"Return to call"_s);
    QTest::mouseClick(banner->button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(groupCalls->actions, QStringList{u"show"_s});
    EXPECT_EQ(shown(u"groupCallReturn"_s), nullptr) << "the call screen shows: nothing to return to";
    EXPECT_EQ(banner->note()->text(), u"You're in this call"_s);

    // A full call that I am not in cannot be joined.
    groupCalls->setMine(std::nullopt, false);
    scope->container().read(callActiveProvider.notifier()).setState(false);
    // 6 of 6 makes the call full, and the change from video to voice is tested along with it: the
    // join icon becomes addCall and the title loses the word "video".
    groupCalls->setLive(701, LiveGroupCall{u"live"_s, CallKind::voice, 6, 6});
    settle();
    EXPECT_FALSE(enabled(u"groupCallJoinButton"_s));
    EXPECT_EQ(join->icon(), AppIcon::addCall);
    EXPECT_EQ(banner->title()->text(), u"Group call · 6 people"_s);
    EXPECT_EQ(banner->note()->text(), u"Call is full"_s);
    EXPECT_EQ(shown(u"groupCallJoin"_s), nullptr);
    EXPECT_EQ(shown(u"groupCallReturn"_s), nullptr);

    groupCalls->setLive(701, std::nullopt);
    settle();
    EXPECT_EQ(shown(u"groupCallBanner"_s), nullptr) << "the banner leaves with the call";
    EXPECT_NE(shown(u"voiceCall"_s), nullptr);
    delete screen;
}

TEST_F(ChatRoomCallsTest, AGroupILeftShowsNoCallWhateverIsLive) {
    storeGroupRoom(702, true);
    // Set before the window opens, so the room is built with the call already live and must hide
    // it from the start.
    groupCalls->setLive(702, LiveGroupCall{u"live"_s, CallKind::voice, 1, 6});
    open();
    ChatRoomScreen* screen = openRoom(702);
    for (const QString& key : {u"voiceCall"_s, u"videoCall"_s, u"groupCallJoinButton"_s, u"groupCallBanner"_s}) {
        EXPECT_EQ(shown(key), nullptr) << key.toStdString();
    }
    delete screen;
}

TEST_F(ChatRoomCallsTest, TheBannerCountsInTheActiveLanguageAndWrapsItsButtonWhenNarrow) {
    storeGroupRoom(701);
    groupCalls->setLive(701, LiveGroupCall{u"live"_s, CallKind::voice, 1, 6});
    const struct {
        bool mongolian;
        int participants;
        QString title;
    } cases[] = {
        {false, 1, u"Group call · 1 person"_s},
        {false, 3, u"Group call · 3 people"_s},
        {true, 1, u"Групп дуудлага · 1 хүн"_s},
        {true, 3, u"Групп дуудлага · 3 хүн"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The count is set before open(), so each window builds its banner from it. English needs
        // two forms, "1 person" and "3 people", while the Mongolian word stays the same for both.
        groupCalls->setLive(701, LiveGroupCall{u"live"_s, CallKind::voice, c.participants, 6});
        open(Look{.mongolian = c.mongolian});
        ChatRoomScreen* screen = openRoom(701);
        EXPECT_EQ(screen->groupCallBanner()->title()->text(), c.title);
        delete screen;
    }
    for (const int width : {900, 300}) {
        SCOPED_TRACE(width);
        open(Look{.size = {width, 640}});
        ChatRoomScreen* screen = openRoom(701);
        GroupCallBanner* banner = screen->groupCallBanner();
        settle();
        ASSERT_TRUE(banner->button()->isVisibleTo(banner));
        // The button counts as wrapped when its top is at or under the bottom edge of the box that
        // holds the title. At 900 pixels it must sit beside the text, at 300 below it.
        const bool below = banner->button()->geometry().top() >= banner->title()->parentWidget()->geometry().bottom();
        EXPECT_EQ(below, width == 300) << banner->width() << " px wide";
        EXPECT_GE(banner->height(), 48);
        delete screen;
    }
}

// Whether any pixel of rect in image is near colour.
bool paintsColour(const QImage& image, const QRect& rect, const QColor& colour) {
    // Each channel may differ by up to 11, so a red of 200 matches 189 to 211. This allows for
    // text edges blended with the background. QRect's bottom() and right() are the last row and
    // column inside it, hence the <=, and rect must lie within the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 12 && std::abs(pixel.green() - colour.green()) < 12 &&
                std::abs(pixel.blue() - colour.blue()) < 12) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(ChatRoomCallsTest, AMissedCardIsPaintedInTheErrorColourAndMineIsNot) {
    storeDirectRoom(601);
    open();
    ChatRoomScreen* screen = openRoom(601);
    CallCardView* missed = card(*screen, u"c601-1"_s);
    CallCardView* talked = card(*screen, u"c601-2"_s);
    ASSERT_TRUE(missed && talked);
    // One picture serves both cards, taken after both have been laid out. The card positions are
    // used directly as pixel positions in it, which holds at a device pixel ratio of 1.
    const QImage shot = screen->messageList()->viewport()->grab().toImage();
    const QColor danger = AppPalette::light().danger;
    // The title lies in the card's upper half, right of the icon.
    const auto titleArea = [](const CallCardView* view) {
        // Starts 64 pixels in, past the icon, and ends 12 short of the right edge, since 76 is 64
        // + 12. It covers 24 rows from the eighth down, so an icon or button in the error colour
        // does not count as a title.
        return QRect(view->geometry().left() + 64, view->geometry().top() + 8, view->width() - 76, 24);
    };
    EXPECT_TRUE(paintsColour(shot, titleArea(missed), danger));
    EXPECT_FALSE(paintsColour(shot, titleArea(talked), danger));
    EXPECT_GT(missed->geometry().left(), 0);
    EXPECT_LT(missed->geometry().left(), talked->geometry().left()) << "Bo's call at the start, mine at the end";
}

TEST_F(ChatRoomCallsTest, GalleryOfTheHeaderAndTheCards) {
    storeDirectRoom(601);
    storeGroupRoom(701);
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            open(Look{.size = {900, 640}, .mongolian = mongolian, .dark = dark});
            const QString look = u"%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s, mongolian ? u"mn"_s : u"en"_s);
            for (const qint64 roomId : {601, 701}) {
                ChatRoomScreen* screen = openRoom(roomId);
                // Called for its settling and repainting, so the cards are in place before the
                // picture is taken; the view it returns is not needed.
                card(*screen, u"c%1-1"_s.arg(roomId));
                screenshot(u"chat-room-calls-%1-%2"_s.arg(roomId == 601 ? u"direct"_s : u"group"_s, look));
                delete screen;
            }
        }
    }
}

TEST_F(ChatRoomCallsTest, GalleryOfAGroupsLiveCall) {
    storeGroupRoom(701);
    // Three states in two themes and two languages give twelve pictures. "in-call" differs from
    // the others by naming the live call as mine, and "full" by 6 people of 6.
    const struct {
        const char* name;
        LiveGroupCall live;
        std::optional<QString> mine;
    } states[] = {
        {"join", LiveGroupCall{u"live"_s, CallKind::video, 2, 6}, std::nullopt},
        {"in-call", LiveGroupCall{u"live"_s, CallKind::voice, 3, 6}, u"live"_s},
        {"full", LiveGroupCall{u"live"_s, CallKind::voice, 6, 6}, std::nullopt},
    };
    for (const bool dark : {false, true}) {
        for (const bool mongolian : {false, true}) {
            const QString look = u"%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s, mongolian ? u"mn"_s : u"en"_s);
            for (const auto& state : states) {
                groupCalls->setLive(701, state.live);
                groupCalls->setMine(state.mine, true);
                open(Look{.size = {900, 640}, .mongolian = mongolian, .dark = dark});
                ChatRoomScreen* screen = openRoom(701);
                ASSERT_NE(shown(u"groupCallBanner"_s), nullptr);
                screenshot(u"chat-room-group-call-%1-%2"_s.arg(QLatin1StringView(state.name), look));
                delete screen;
            }
        }
    }
}

} // namespace
} // namespace ravolin::test
