/*
 * Checks how the people who can be added to a group are gathered, and how the picker shows them,
 * searches them and reports a choice. The first test works on plain data: friends and chat rooms
 * go into buildMemberCandidates, and the ids, order and names that come out are compared. The
 * second puts a MemberPicker in a window, types and taps as a user would, and records the
 * selections handed to the callback. host.settle() has to run between a change and the checks that
 * read the widgets.
 */
#include "core/ui/empty_state.h"
#include "core/ui/person_tile.h"
#include "core/ui/search_field.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/attach_ui_host.h"
#include "features/chat/ui/member_picker.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

User friendNamed(qint64 id, std::optional<QString> name) {
    User user;
    user.id = id;
    user.displayName = std::move(name);
    return user;
}

// The room's id is 100 above the peer's, so a mix-up of the two would show: peer 8 has room 108.
// The preview is left empty because its presence alone marks a chat with messages.
ChatRoom directWith(qint64 id, const QString& name, bool withMessage = true) {
    ChatRoom room;
    room.id = 100 + id;
    room.kind = ChatKind::direct;
    ChatPeer peer;
    peer.id = id;
    peer.displayName = name;
    room.peer = peer;
    if (withMessage) {
        room.lastMessage = LastMessagePreview{};
    }
    return room;
}

QList<qint64> idsOf(const QList<MemberCandidate>& candidates) {
    QList<qint64> ids;
    for (const MemberCandidate& candidate : candidates) {
        ids << candidate.id;
    }
    return ids;
}

} // namespace

TEST(MemberCandidates, OnlyNamedFriendsAndLivePeersOfChatsWithMessagesOnceEachByName) {
    ChatRoom deletedPeer = directWith(5, u"Gone"_s);
    deletedPeer.peer->deleted = true;
    ChatRoom blocked = directWith(6, u"Blocked"_s);
    blocked.blocked = BlockedBy::them;
    ChatRoom group;
    group.kind = ChatKind::group;
    group.name = u"Team"_s;
    group.lastMessage = LastMessagePreview{};
    // Friend 1 has outer spaces to be trimmed; friends 2 and 3, with no name and a blank one, are
    // dropped.
    const QList<User> friends{friendNamed(1, u"  zoe  "_s), friendNamed(2, std::nullopt), friendNamed(3, u"   "_s),
                              friendNamed(4, u"Bat"_s)};
    // Only peer 8 adds someone new. Peer 4 is already a friend, 5 is deleted, 6 blocked, 7 has no
    // message, 9 has a blank name, and the group has no peer.
    const QList<ChatRoom> rooms{directWith(4, u"Bat in chat"_s), deletedPeer, blocked, directWith(7, u"Quiet"_s, false),
                                directWith(8, u"  Anu "_s), directWith(9, u"  "_s), group};

    const QList<MemberCandidate> candidates = buildMemberCandidates(friends, rooms);
    // Sorted by the lower-cased name: "anu", "bat", "zoe".
    EXPECT_EQ(idsOf(candidates), (QList<qint64>{8, 4, 1}));
    EXPECT_EQ(candidates.at(0).name, u"Anu"_s);
    // A friend who is also a peer is listed once, under the friend's name.
    EXPECT_EQ(candidates.at(1).name, u"Bat"_s);
    EXPECT_EQ(candidates.at(2).name, u"zoe"_s);
    // Without friends (not loaded, or failed), the peers alone.
    EXPECT_EQ(idsOf(buildMemberCandidates({}, rooms)), (QList<qint64>{8, 4}));
}

TEST(MemberPicker, SearchesAnywhereInTheNameIgnoringCaseAndHandsEveryChangeToItsOwner) {
    AttachUiHost host;
    auto* picker = new MemberPicker(nullptr);
    host.add(picker, 1);
    QList<QList<qint64>> changes;
    const QList<MemberCandidate> candidates{{1, u"Anu Bold"_s, {}}, {2, u"Bat"_s, {}}, {3, u"Saraa"_s, {}}};
    // The callback only records; it does not pass the new selection back with setList, so the
    // picker goes on working from {2}.
    picker->setList({candidates, {2}, [&](QList<qint64> next) { changes << next; }});
    host.settle();
    EXPECT_FALSE(host.find(u"noKnownPeople"_s)->isVisible());
    EXPECT_TRUE(host.find<QCheckBox>(u"check-2"_s)->isChecked());
    EXPECT_FALSE(host.find<QCheckBox>(u"check-1"_s)->isChecked());

    // The query is trimmed and lower-cased to "bol", which is found in the second word of "Anu
    // Bold".
    QTest::keyClicks(picker->searchField()->lineEdit(), u"  BOL"_s);
    host.settle();
    EXPECT_EQ(picker->query(), u"bol"_s);
    EXPECT_TRUE(host.find(u"person-1"_s)->isVisible());
    EXPECT_FALSE(host.find(u"person-2"_s)->isVisible());
    EXPECT_FALSE(host.find(u"person-3"_s)->isVisible());
    // These keys add to what is already typed, so the query becomes "bolzz" and nobody matches.
    QTest::keyClicks(picker->searchField()->lineEdit(), u"zz"_s);
    host.settle();
    EXPECT_FALSE(host.find(u"person-1"_s)->isVisible());
    picker->searchField()->clear();
    host.settle();
    for (const QString key : {u"person-1"_s, u"person-2"_s, u"person-3"_s}) {
        EXPECT_TRUE(host.find(key)->isVisible()) << key.toStdString();
    }

    // A tap on the row flips the person; the box sets them to its value. The picker
    // never changes the selection itself.
    host.tap(u"person-3"_s);
    host.tap(u"check-2"_s);
    // Exactly two changes also means that a tap on the box is not counted a second time as a tap
    // on its row.
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0), (QList<qint64>{2, 3}));
    // Unticking 2 gives an empty selection and not {3}, because the first change was never handed
    // back to the picker.
    EXPECT_EQ(changes.at(1), QList<qint64>{});

    picker->setList({{}, {}, {}});
    host.settle();
    EXPECT_TRUE(host.find(u"noKnownPeople"_s)->isVisible());
    EXPECT_EQ(host.find<EmptyState>(u"noKnownPeople"_s)->titleLabel()->text(),
              u"Only friends and people you chat with can be added to a group"_s);
}
