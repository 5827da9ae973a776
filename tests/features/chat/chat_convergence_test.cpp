#include "features/chat/chat_repository_fixture.h"

#include <QRandomGenerator>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

// Messages arrive in several rooms while the server cuts the socket at random moments
// (and now and then skips or reorders a frame); once things calm down, every room holds
// exactly the server's messages: none missing, none twice.
TEST_F(ChatRepositoryFixture, StoredMessagesConvergeOnTheServersThroughDroppedSockets) {
    // Rounds of arrivals, and the room count; the seed is fixed so a failure repeats.
    constexpr int kRounds = 60;
    constexpr int kRooms = 4;
    QRandomGenerator random(20260101);
    const auto cy = backend.addUser(testbackend::NewUser{QStringLiteral("cy@example.test"), {}, QStringLiteral("Cy")});
    QList<qint64> rooms{directRoom, backend.chatRooms().directRoom(me.id, cy.id),
                        backend.chatRooms().createGroup(QStringLiteral("G1"), peer.id, {me.id, cy.id}),
                        backend.chatRooms().createGroup(QStringLiteral("G2"), cy.id, {me.id})};
    ASSERT_EQ(rooms.size(), kRooms);
    for (const qint64 room : rooms) {
        backend.chatSockets().postMessage(room, room == rooms[3] ? cy.id : peer.id, QStringLiteral("before"));
    }
    connectAndSync();

    int drops = 0;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 room = rooms[random.bounded(kRooms)];
        const qint64 sender = room == rooms[1] || room == rooms[3] ? cy.id : peer.id;
        const int burst = 1 + random.bounded(4);
        for (int i = 0; i < burst; ++i) {
            backend.chatSockets().postMessage(room, sender, QStringLiteral("r%1 m%2").arg(round).arg(i));
        }
        switch (random.bounded(6)) {
        case 0:
            backend.chatSockets().dropAll();
            ++drops;
            break;
        case 1:
            backend.chatSockets().faults().skipMessages = 1;
            break;
        case 2:
            backend.chatSockets().faults().reorderNext = true;
            break;
        default:
            break;
        }
        // Let the network move, and time: a back-off of the loop may be waiting.
        waitUntil([] { return false; }, std::chrono::milliseconds(random.bounded(5, 20)));
        time->advance(std::chrono::milliseconds(random.bounded(200, 2000)));
    }
    // A message held back by a reorder waits for the next one: send one more in each room.
    backend.chatSockets().faults() = {};
    for (const qint64 room : rooms) {
        backend.chatSockets().postMessage(room, room == rooms[3] || room == rooms[1] ? cy.id : peer.id, QStringLiteral("last"));
    }
    ASSERT_TRUE(waitFor([&] {
        time->advance(100ms);
        return std::all_of(rooms.begin(), rooms.end(), [&](qint64 room) { return storedSeqs(room) == serverSeqs(room); });
    })) << "drops " << drops;
    EXPECT_GT(drops, 0);
    for (const qint64 room : rooms) {
        const QList<qint64> seqs = storedSeqs(room);
        QList<qint64> expected;
        for (qint64 seq = 1; seq <= seqs.size(); ++seq) {
            expected << seq;
        }
        EXPECT_EQ(seqs, expected) << "room " << room << ": no gap, no duplicate";
        EXPECT_EQ(storedRoom(room)->lastSeq, backend.chatRooms().lastSeq(room));
    }
}

} // namespace
} // namespace ravolin::test
