/*
 * Builds a large account for measuring: many friends, many rooms and one big room with a long
 * mixed history. The pictures are rendered once into members and reused as the bytes of many media
 * records, so they must exist before the rooms are filled. Inside one transaction the friends come
 * first, since the rooms draw their members from them, then the big room, then small rooms until
 * the demo user has enough. Messages go in as prepared batches with their own times, and read
 * positions are raised after each batch.
 */
#include "chat/heavy_demo.h"

#include "chat/chat_rooms.h"
#include "media/media_area.h"
#include "people/people_area.h"
#include "server/backend_database.h"
#include "users/account_store.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>

namespace ravolin::testbackend {

namespace {

// Distinct avatar pictures; the people and groups take them in turn.
constexpr int kAvatarPictures = 12;
// The pictures' sizes: avatars and photos as a phone would send them, and a photo's thumbnail.
constexpr QSize kAvatarSize(512, 512);
constexpr QSize kPhotoSize(2400, 1600);
// The same 3:2 shape as the photo, so the thumbnail, drawn separately from the same hue, shows the
// same picture.
constexpr QSize kThumbSize(480, 320);
// Members of the big room besides the demo user.
constexpr int kBigRoomMembers = 8;
// In the big room, one message in kPhotoEvery is a photo, one in kVoiceEvery a voice
// message, one in kFileEvery a file (at offsets that never meet); the rest are texts.
constexpr int kPhotoEvery = 25;
// The offsets keep the kinds apart by their remainder modulo 5: photos fall on 0, voice messages
// (13, 53, 93) on 3 and files (29, 89, 149) on 4. Periods that are not multiples of 5, or offsets
// sharing a remainder, could make them collide.
constexpr int kVoiceEvery = 40;
constexpr int kVoiceAt = 13;
constexpr int kFileEvery = 60;
constexpr int kFileAt = 29;
// Messages of every other room, and the big room's newest ones the demo user has not read.
constexpr int kChatterMessages = 3;
constexpr int kBigRoomUnread = 5;
// Bytes of a voice message and of a file: small, since only their records are measured.
constexpr int kVoiceBytes = 4096;
constexpr int kFileBytes = 16384;

const QStringList kGivenNames = {
    QStringLiteral("Bat"),     QStringLiteral("Saraa"),   QStringLiteral("Temuulen"), QStringLiteral("Anu"),
    QStringLiteral("Bilguun"), QStringLiteral("Nomin"),   QStringLiteral("Ganbold"),  QStringLiteral("Oyun"),
    QStringLiteral("Tuya"),    QStringLiteral("Erdene"),  QStringLiteral("Khulan"),   QStringLiteral("Munkh"),
    QStringLiteral("Zaya"),    QStringLiteral("Dulguun"), QStringLiteral("Solongo"),  QStringLiteral("Enkh"),
    QStringLiteral("Ariunaa"), QStringLiteral("Tselmeg"), QStringLiteral("Naran"),    QStringLiteral("Bolor"),
};
const QStringList kFamilyNames = {
    QStringLiteral("Dorj"),   QStringLiteral("Batbold"), QStringLiteral("Gan"),    QStringLiteral("Sukh"),
    QStringLiteral("Tsogt"),  QStringLiteral("Erdene"),  QStringLiteral("Purev"),  QStringLiteral("Ochir"),
    QStringLiteral("Jargal"), QStringLiteral("Baatar"),
};
const QStringList kGroupWords = {
    QStringLiteral("Hiking"), QStringLiteral("Book club"), QStringLiteral("Class of 2019"), QStringLiteral("Football"),
    QStringLiteral("Office"), QStringLiteral("Neighbours"), QStringLiteral("Chess"),        QStringLiteral("Trip"),
};
const QStringList kLines = {
    QStringLiteral("Who is bringing the tent?"),
    QStringLiteral("Photos from last time are in the shared album"),
    QStringLiteral("Маргааш уулзъя!"),
    QStringLiteral("Sure, the usual place?"),
    QStringLiteral("A longer message that takes two or three lines in the bubble, because it goes on about the plan for "
                   "the weekend and who brings what."),
    QStringLiteral("Perfect 👍"),
};

// A smooth picture of the size, different for each hue; JPEG, as phones send them.
QByteArray picture(QSize size, int hue) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Format_RGB32 stores each pixel as 32 bits, which is what lets a row be written as QRgb
        // values.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Red runs across and green down, while the hue shifts red and sets blue. For hue 5
            // red starts at 185 and blue is 199 throughout; the modulo keeps both within 0 to 255.
            // Scaling by the size makes the pattern look the same at any resolution.
            line[x] = qRgb((x * 255 / size.width() + hue * 37) % 256, y * 255 / size.height(), (hue * 91) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QString waveform(int seed) {
    QByteArray amplitudes(64, '\0');
    for (int i = 0; i < amplitudes.size(); ++i) {
        // Values stay between 30 and 229, so they fit in one byte: seed 13 gives 199 for the first
        // and, after wrapping, 34 for the sixth. The cast may turn the larger ones negative, but
        // the byte that Base64 encodes is the same.
        amplitudes[i] = char((i * 7 + seed * 13) % 200 + 30);
    }
    return QString::fromLatin1(amplitudes.toBase64());
}

} // namespace

HeavyDemo::HeavyDemo(BackendDatabase& database, AccountStore& accounts, ChatRooms& rooms, PeopleArea& people, MediaArea& media,
                     Clock& clock)
    : m_db(database), m_accounts(accounts), m_rooms(rooms), m_people(people), m_media(media), m_clock(clock) {}

qint64 HeavyDemo::seed(qint64 demoUserId) {
    // Has to run before anything calls avatarOf, which divides by the size of this list.
    for (int i = 0; i < kAvatarPictures; ++i) {
        m_avatars << picture(kAvatarSize, i);
    }
    m_photo = picture(kPhotoSize, 5);
    m_thumb = picture(kThumbSize, 5);

    qint64 bigRoom = 0;
    // The lambda captures by reference and sets bigRoom, which is returned once the transaction
    // call is over.
    m_db.inTransaction([&] {
        const QList<qint64> friends = addFriends(demoUserId);
        const QDateTime now = m_clock.now().toUTC();
        QList<qint64> bigMembers = friends.mid(0, kBigRoomMembers);
        bigRoom = m_rooms.createGroup(kBigRoomName, demoUserId, bigMembers);
        m_rooms.setAvatar(bigRoom, avatarOf(demoUserId, 0));
        fillBigRoom(bigRoom, demoUserId, bigMembers);

        // Starts from the rooms the store already lists for the demo user, the big one included,
        // so existing rooms count towards kRooms.
        int made = int(m_rooms.roomIdsOf(demoUserId).size());
        for (int i = 0; i < friends.size() && made < kRooms; ++i, ++made) {
            const qint64 peer = friends[i];
            // Each further room ends 47 minutes earlier than the one before, which spreads the
            // room list over time: number 10 ends 470 minutes ago.
            chatter(m_rooms.directRoom(demoUserId, peer), {peer, demoUserId}, now.addSecs(-qint64(made) * 47 * 60));
        }
        // Groups make up whatever number the one-to-one rooms left open; the picks below need at
        // least one friend.
        for (int i = 0; made < kRooms; ++i, ++made) {
            QList<qint64> members;
            for (int k = 0; k < 3 + i % 4; ++k) {
                // Takes 3 to 6 friends per group. For i = 2 the positions are 14, 27, 40, 53 and
                // 66, wrapped to the list; they are distinct unless the number of friends divides
                // 13, 26, 39, 52 or 65.
                members << friends[(i * 7 + k * 13) % friends.size()];
            }
            const QString name = QStringLiteral("%1 %2").arg(kGroupWords[i % kGroupWords.size()]).arg(i + 1);
            const qint64 group = m_rooms.createGroup(name, demoUserId, members);
            m_rooms.setAvatar(group, avatarOf(demoUserId, i));
            // The demo user comes last in the senders, behind at least three members, so the three
            // messages are all by others.
            chatter(group, members + QList<qint64>{demoUserId}, now.addSecs(-qint64(made) * 47 * 60));
        }
    });
    return bigRoom;
}

QList<qint64> HeavyDemo::addFriends(qint64 demoUserId) {
    QList<qint64> friends;
    // Stops on the stored friend count, not on i, so friends from before are counted but not
    // returned. It relies on befriend raising that count.
    for (int i = 0; m_people.friendCount(demoUserId) < kFriends; ++i) {
        // The family name moves on after each full round of given names, so 20 * 10 = 200 names
        // come before one repeats. The address uses i + 1 and stays distinct beyond that.
        const QString name = QStringLiteral("%1 %2").arg(kGivenNames[i % kGivenNames.size()],
                                                         kFamilyNames[(i / kGivenNames.size()) % kFamilyNames.size()]);
        const qint64 id = m_accounts.createUser(NewUser{QStringLiteral("friend%1@heavy.ravolin.test").arg(i + 1), {}, name}).id;
        m_accounts.updateProfile(id, QJsonObject{{QStringLiteral("avatarMediaId"), avatarOf(id, i)}});
        m_people.befriend(demoUserId, id);
        friends << id;
    }
    return friends;
}

// Adds a new media record for the owner on each call and returns its id; only the picture bytes
// are shared, with index 13 taking picture 1 of the twelve.
QString HeavyDemo::avatarOf(qint64 ownerId, int index) {
    return m_media.addSeeded(ownerId, SeededMedia{QStringLiteral("IMAGE"), QStringLiteral("image/jpeg"), kAvatarSize.width(),
                                                  kAvatarSize.height(), std::nullopt, std::nullopt, std::nullopt},
                             m_avatars[index % m_avatars.size()]);
}

void HeavyDemo::fillBigRoom(qint64 roomId, qint64 demoUserId, const QList<qint64>& members) {
    // With eight members the demo user is the ninth sender and writes messages 8, 17, 26 and so
    // on.
    const QList<qint64> senders = members + QList<qint64>{demoUserId};
    const QDateTime end = m_clock.now().toUTC().addSecs(-60);
    QList<NewChatMessage> history;
    history.reserve(kBigRoomMessages);
    for (int i = 0; i < kBigRoomMessages; ++i) {
        NewChatMessage message;
        message.senderId = senders[i % senders.size()];
        message.clientId = QStringLiteral("heavy-%1").arg(i);
        // One message a minute, oldest first, with the last exactly on end, a minute before now.
        message.at = end.addSecs(qint64(i - kBigRoomMessages + 1) * 60);
        if (i % kPhotoEvery == 0) {
            // Both pictures are stored under the message's sender, and their ids are needed before
            // the reference can link photo and thumbnail.
            const QString thumb = m_media.addSeeded(message.senderId,
                                                    SeededMedia{QStringLiteral("IMAGE"), QStringLiteral("image/jpeg"),
                                                                kThumbSize.width(), kThumbSize.height(), {}, {}, {}},
                                                    m_thumb);
            const QString photo = m_media.addSeeded(message.senderId,
                                                    SeededMedia{QStringLiteral("IMAGE"), QStringLiteral("image/jpeg"),
                                                                kPhotoSize.width(), kPhotoSize.height(), {}, {}, {}},
                                                    m_photo);
            message.mediaRefs = {QJsonObject{{QStringLiteral("id"), photo}, {QStringLiteral("thumbId"), thumb}}};
        } else if (i % kVoiceEvery == kVoiceAt) {
            // The bytes are only filler; the number and the waveform vary with i, the number from
            // 3000 up to 22999 at most.
            const QString voice = m_media.addSeeded(
                message.senderId,
                SeededMedia{QStringLiteral("AUDIO"), QStringLiteral("audio/mp4"), {}, {}, 3000 + i % 20'000, {}, waveform(i)},
                QByteArray(kVoiceBytes, '\0'));
            message.mediaRefs = {QJsonObject{{QStringLiteral("id"), voice}}};
        } else if (i % kFileEvery == kFileAt) {
            const QString file = m_media.addSeeded(message.senderId,
                                                   SeededMedia{QStringLiteral("FILE"), QStringLiteral("application/pdf"), {}, {}, {},
                                                               QStringLiteral("report-%1.pdf").arg(i), {}},
                                                   QByteArray(kFileBytes, '%'));
            message.mediaRefs = {QJsonObject{{QStringLiteral("id"), file}}};
        } else {
            message.text = kLines[i % kLines.size()];
        }
        history << message;
    }
    // Must come before the read positions, which are taken from the room's last sequence number.
    m_rooms.addHistory(roomId, history);
    const qint64 last = m_rooms.lastSeq(roomId);
    for (const qint64 member : members) {
        m_rooms.raiseRead(roomId, member, last);
    }
    // Leaves the newest five messages above the demo user's read position, while the other members
    // have read to the end.
    m_rooms.raiseRead(roomId, demoUserId, last - kBigRoomUnread);
}

void HeavyDemo::chatter(qint64 roomId, const QList<qint64>& senders, const QDateTime& end) {
    QList<NewChatMessage> messages;
    for (int i = 0; i < kChatterMessages; ++i) {
        NewChatMessage message;
        message.senderId = senders[i % senders.size()];
        message.clientId = QStringLiteral("chatter-%1-%2").arg(roomId).arg(i);
        message.text = kLines[(roomId + i) % kLines.size()];
        message.at = end.addSecs(qint64(i - kChatterMessages + 1) * 5 * 60);
        messages << message;
    }
    m_rooms.addHistory(roomId, messages);
    // The demo user is among the senders too, so these rooms end up fully read, unlike the big
    // one.
    for (const qint64 member : senders) {
        m_rooms.raiseRead(roomId, member, m_rooms.lastSeq(roomId));
    }
}

} // namespace ravolin::testbackend
