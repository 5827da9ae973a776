/*
 * Fills the messenger with four invented people, one group and three one-to-one rooms, then plays
 * one of those people live. The seeding half writes its history straight into the rooms, bypassing
 * the socket hub, and records which account is the responder. The live half depends on that id:
 * the hub reports a client's message to the listener, which starts two timers, and their callbacks
 * go back out through the hub as a typing event and then a stored, delivered reply.
 */
#include "chat/demo_chats.h"

#include "chat/chat_socket_hub.h"
#include "users/account_store.h"

namespace ravolin::testbackend {

namespace {

using namespace std::chrono_literals;

// How long the answering friend waits before she starts typing, and before her answer.
constexpr std::chrono::milliseconds kTypingAfter = 700ms;
// Both delays count from the incoming message, because the two timers are started together; the
// typing event therefore comes 1800 ms before the answer.
constexpr std::chrono::milliseconds kAnswerAfter = 2500ms;
// Messages of the group's history, and how many of them the demo user has not read.
constexpr int kGroupHistory = 320;
// These are part of the history, not on top of it: 320 - 14 = 306 older messages are written
// first, then these 14.
constexpr int kGroupUnread = 14;

const QStringList kAnswers = {
    QStringLiteral("Haha, yes! 😄"),
    QStringLiteral("Sounds good to me."),
    QStringLiteral("Let me check and get back to you."),
    QStringLiteral("Сайн байна уу! Тийм ээ, болно."),
    QStringLiteral("See you at seven then?"),
};

const QStringList kGroupLines = {
    QStringLiteral("Who is bringing the tent?"),
    QStringLiteral("I can take the big one."),
    QStringLiteral("Weather looks great for Saturday ☀️"),
    QStringLiteral("Should we leave at 8 or 9?"),
    QStringLiteral("8, the road to Terelj gets busy."),
    QStringLiteral("Маргааш уулзъя!"),
    QStringLiteral("Don't forget the marshmallows"),
    QStringLiteral("Photos from last time are in the shared album"),
};

const QStringList kDirectLines = {
    QStringLiteral("Hey! How was the trip?"),
    QStringLiteral("Amazing, I'll send you the photos."),
    QStringLiteral("Can't wait to see them"),
    QStringLiteral("Are you free for lunch tomorrow?"),
    QStringLiteral("Sure, the usual place?"),
    QStringLiteral("Perfect 👍"),
};

} // namespace

DemoChats::DemoChats(AccountStore& accounts, ChatRooms& rooms, ChatSocketHub& sockets, Clock& clock, TimerFactory& timers)
    : m_accounts(accounts), m_rooms(rooms), m_sockets(sockets), m_clock(clock), m_timers(timers) {
    // The hub holds a single listener, so this replaces one set earlier. The lambda captures this,
    // so the object has to stay alive for as long as the hub can report messages.
    m_sockets.setSentListener([this](const StoredChatMessage& message) { answer(message); });
}

// Creates only the account and returns its id; the tie to the demo user comes from the rooms made
// with that id afterwards.
qint64 DemoChats::addFriend(const QString& email, const QString& name) {
    return m_accounts.createUser(NewUser{email, {}, name}).id;
}

void DemoChats::seed(qint64 demoUserId) {
    const qint64 saraa = addFriend(QStringLiteral("saraa@demo.ravolin.test"), QStringLiteral("Saraa Batbold"));
    const qint64 temuulen = addFriend(QStringLiteral("temuulen@demo.ravolin.test"), QStringLiteral("Temuulen Gan"));
    const qint64 anu = addFriend(QStringLiteral("anu@demo.ravolin.test"), QStringLiteral("Anu Dorj"));
    const qint64 bilguun = addFriend(QStringLiteral("bilguun@demo.ravolin.test"), QStringLiteral("Bilguun Erdene"));
    m_responderId = saraa;

    const QDateTime now = m_clock.now().toUTC();
    const qint64 group = m_rooms.createGroup(QStringLiteral("Weekend hike"), demoUserId, {saraa, temuulen, anu, bilguun});
    // The older part ends 30 + 14 * 7 = 128 minutes ago and the first unread message falls 30 + 13
    // * 7 = 121 minutes ago, so the 7-minute rhythm carries on across the join.
    const QDateTime lastRead = now.addSecs(-(30 + kGroupUnread * 7) * 60);
    writeHistory(group, {saraa, temuulen, demoUserId, anu, bilguun}, kGroupLines, kGroupHistory - kGroupUnread, lastRead, 7);
    writeHistory(group, {temuulen, anu, bilguun}, kGroupLines, kGroupUnread, now.addSecs(-30 * 60), 7);
    for (const qint64 member : {saraa, temuulen, anu, bilguun}) {
        m_rooms.raiseRead(group, member, m_rooms.lastSeq(group));
    }
    // The newest messages, all by others, are not read yet.
    m_rooms.raiseRead(group, demoUserId, m_rooms.lastSeq(group) - kGroupUnread);

    const qint64 withSaraa = m_rooms.directRoom(demoUserId, saraa);
    writeHistory(withSaraa, {saraa, demoUserId}, kDirectLines, 12, now.addSecs(-2 * 3600), 9);
    m_rooms.raiseRead(withSaraa, saraa, m_rooms.lastSeq(withSaraa));

    const qint64 withTemuulen = m_rooms.directRoom(demoUserId, temuulen);
    writeHistory(withTemuulen, {demoUserId, temuulen}, kDirectLines, 7, now.addDays(-1), 30);

    const qint64 withAnu = m_rooms.directRoom(demoUserId, anu);
    writeHistory(withAnu, {anu, demoUserId, anu}, kDirectLines, 9, now.addDays(-3), 45);
    m_rooms.raiseRead(withAnu, demoUserId, m_rooms.lastSeq(withAnu) - 2);
}

void DemoChats::writeHistory(qint64 roomId, const QList<qint64>& senders, const QStringList& lines, int count,
                             const QDateTime& end, int minutesApart) {
    for (int i = 0; i < count; ++i) {
        // Counts back from end, so the last message lands exactly on it: with 12 messages 9
        // minutes apart, the first is 99 minutes earlier. The senders and lines must not be empty,
        // since their sizes are divisors below.
        const QDateTime at = end.addSecs(qint64(i - count + 1) * minutesApart * 60);
        m_rooms.addMessage(roomId, senders[i % senders.size()], lines[i % lines.size()],
                           QStringLiteral("seed-%1-%2").arg(roomId).arg(i), {}, at);
    }
}

void DemoChats::answer(const StoredChatMessage& message) {
    // Only one-to-one rooms she belongs to get an answer, and the sender test keeps her from
    // replying to herself.
    if (message.senderId == m_responderId || m_rooms.isGroup(message.roomId) ||
        !m_rooms.isMember(message.roomId, m_responderId)) {
        return;
    }
    // Timers that have fired are dropped here, on the next message, rather than from inside their
    // own callbacks. Those still active stay, so messages in quick succession each keep their own
    // pair.
    m_timersRunning.remove_if([](const auto& timer) { return !timer->isActive(); });
    const qint64 roomId = message.roomId;
    // Chosen now and copied into the callback, so overlapping answers differ. The counter is
    // shared by all rooms and wraps: the sixth message gets the first answer again.
    const QString reply = kAnswers[m_answers++ % kAnswers.size()];
    m_timersRunning.push_back(m_timers.start(kTypingAfter, [this, roomId] { m_sockets.sendTyping(roomId, m_responderId); }));
    m_timersRunning.push_back(
        m_timers.start(kAnswerAfter, [this, roomId, reply] { m_sockets.postMessage(roomId, m_responderId, reply); }));
}

} // namespace ravolin::testbackend
