#pragma once

#include "chat/chat_rooms.h"
#include "core/async/timer_factory.h"

#include <list>
#include <memory>

namespace ravolin::testbackend {

class AccountStore;
class ChatSocketHub;

// The messenger the demo account of the local run opens onto: friends with names, a few
// one-to-one rooms and a group with a few hundred messages of history (some unread).
// One friend answers every message sent to her, after a short typing indication.
class DemoChats {
public:
    DemoChats(AccountStore& accounts, ChatRooms& rooms, ChatSocketHub& sockets, Clock& clock, TimerFactory& timers);

    void seed(qint64 demoUserId);

private:
    void answer(const StoredChatMessage& message);
    qint64 addFriend(const QString& email, const QString& name);
    // Writes the lines into the room, alternating between the senders, at times ending at end.
    void writeHistory(qint64 roomId, const QList<qint64>& senders, const QStringList& lines, int count, const QDateTime& end,
                      int minutesApart);

    AccountStore& m_accounts;
    ChatRooms& m_rooms;
    ChatSocketHub& m_sockets;
    Clock& m_clock;
    TimerFactory& m_timers;
    qint64 m_responderId = 0;
    int m_answers = 0;
    std::list<std::unique_ptr<Timer>> m_timersRunning;
};

} // namespace ravolin::testbackend
