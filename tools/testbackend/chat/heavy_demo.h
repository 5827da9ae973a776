#pragma once

#include "core/async/clock.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ravolin::testbackend {

class AccountStore;
class BackendDatabase;
class ChatRooms;
class MediaArea;
class PeopleArea;

// The heavy account that benchmarks and the local run measure the app with: on top of
// whatever the account has, friends with photos up to kFriends, direct rooms with them
// and groups with photos up to kRooms, and one group of kBigRoomMessages messages with
// photos, voice messages and files among them. Everything is written in one transaction,
// and the pictures are made once and shared by every item that shows them, so that the
// backend starts in seconds.
class HeavyDemo {
public:
    // The demo user's friends in all.
    static constexpr int kFriends = 200;
    // The demo user's rooms in all, the big one included.
    static constexpr int kRooms = 1000;
    // Messages of the big room.
    static constexpr int kBigRoomMessages = 100'000;
    // The big room's name, by which benchmarks find it.
    static inline const QString kBigRoomName = QStringLiteral("Family album");

    HeavyDemo(BackendDatabase& database, AccountStore& accounts, ChatRooms& rooms, PeopleArea& people, MediaArea& media,
              Clock& clock);

    // Answers the big room's id.
    qint64 seed(qint64 demoUserId);

private:
    QList<qint64> addFriends(qint64 demoUserId);
    QString avatarOf(qint64 ownerId, int index);
    void fillBigRoom(qint64 roomId, qint64 demoUserId, const QList<qint64>& members);
    // A few messages ending at end, alternating between the senders.
    void chatter(qint64 roomId, const QList<qint64>& senders, const QDateTime& end);

    BackendDatabase& m_db;
    AccountStore& m_accounts;
    ChatRooms& m_rooms;
    PeopleArea& m_people;
    MediaArea& m_media;
    Clock& m_clock;
    QList<QByteArray> m_avatars;
    QByteArray m_photo;
    QByteArray m_thumb;
};

} // namespace ravolin::testbackend
