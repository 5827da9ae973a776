/*
 * Tests the media parts of a chat room on a bare widget, without a room screen or a server. The
 * fixture builds ChatRoomMedia over a fake repository and lays its strip, buttons and emoji panel
 * in a simple column. Tests then tap messages or buttons and read the result from the open sheet,
 * the signals or the visibility of the parts. The test itself plays the composer, so it has to
 * call showDockParts() whenever the dock should be worked out anew.
 */
#include "attach_ui_host.h"
#include "fake_message_ops.h"
#include "core/async/time_providers.h"
#include "core/ui/rv_icon_button.h"
#include "features/chat/ui/chat_room_media.h"
#include "features/chat/ui/emoji_picker.h"
#include "features/media/attachment_views.h"
#include "support/fake_time.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMe = 1;
constexpr qint64 kOther = 2;

class ChatRoomMediaTest : public ::testing::Test {
protected:
    ChatRoomMediaTest() {
        screen = new QWidget;
        host.add(screen, 1);
        ChatRoomMediaSetup setup;
        setup.ops = repository.ops();
        setup.myId = kMe;
        setup.host.startReply = [this](const ChatMessage& m) { events << u"reply "_s + m.id.value_or(QString()); };
        // Only the client id "c7", which message() gives to every message, has a progress; any
        // other id gets none.
        setup.uploadProgress = [](const QString& clientId) -> std::optional<double> {
            return clientId == u"c7"_s ? std::optional<double>(0.5) : std::nullopt;
        };
        media = new ChatRoomMedia(screen, container, setup);
        auto* dock = new QVBoxLayout(screen);
        for (QWidget* part : std::initializer_list<QWidget*>{media->strip(), media->attachButton(), media->galleryButton(),
                                                              media->emojiButton(), media->emojiPanel()}) {
            dock->addWidget(part);
        }
        media->showDockParts(true, true);
        host.settle();
    }
    // Reads the open sheet and also closes it, so it works once per tap or press and needs a sheet
    // to be open. The keys come back in the order of this list, not in the order on the sheet.
    QStringList sheetKeys() {
        QStringList keys;
        for (const char* key : {"replyMessage", "readList", "saveToGallery", "deleteForEveryone", "reportMessage", "retryMessage",
                                "discardMessage"}) {
            if (host.sheet()->findChild<QWidget*>(QLatin1StringView(key))) {
                keys << QLatin1StringView(key);
            }
        }
        // Finishing without a value closes the sheet with nothing chosen, so no action runs and
        // the next tap starts afresh.
        host.sheet()->finish(std::nullopt);
        host.settle();
        return keys;
    }
    ChatMessage message(qint64 sender, MessageStatus status) {
        ChatMessage m;
        m.roomId = 40;
        m.senderId = sender;
        m.clientId = u"c7"_s;
        m.status = status;
        m.text = u"hi"_s;
        m.createdAt = Timestamp::fromDateTime(time->now());
        // Only a sent message gets a server id; a pending or failed one has just its client id.
        // The reply event is built from this id, which is why it reads "reply m7".
        if (status == MessageStatus::sent) {
            m.id = u"m7"_s;
        }
        return m;
    }
    static ChatRoom directRoom() {
        ChatRoom room;
        room.id = 40;
        room.kind = ChatKind::direct;
        return room;
    }

    // Must stay above container, which uses it while being built: members are initialised in the
    // order of their declaration.
    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    ProviderContainer container{{clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time))}};
    AttachUiHost host;
    QWidget* screen;
    FakeRepository repository;
    QStringList events;
    ChatRoomMedia* media;
};

} // namespace

TEST_F(ChatRoomMediaTest, ATapOrAPressOnABubbleOpensTheSheetItsStateCallsFor) {
    // A failed message offers both entries on a tap; a sent one does nothing on a tap.
    media->tapMessage(message(kMe, MessageStatus::failed));
    EXPECT_EQ(sheetKeys(), (QStringList{u"retryMessage"_s, u"discardMessage"_s}));
    media->tapMessage(message(kMe, MessageStatus::sent));
    host.settle();
    EXPECT_EQ(ModalSheet::current(screen), nullptr);

    // A pending message whose files still go up offers only "Delete", also on a press.
    ChatMessage uploading = message(kMe, MessageStatus::pending);
    // An entry without a mediaId stands for a file that is not up yet.
    uploading.outboxMedia = {OutboxMedia{}};
    media->pressMessage(directRoom(), uploading);
    EXPECT_EQ(sheetKeys(), QStringList{u"discardMessage"_s});
    EXPECT_EQ(media->uploadProgress(u"c7"_s), 0.5);

    // A photo that is up while its thumbnail still goes up takes a tap and a press alike.
    OutboxMedia thumbnailRunning;
    // The mediaId says the photo is up, while the thumbnail path still set says that its upload is
    // not over. The message therefore has to be treated like one whose photo is still going up.
    thumbnailRunning.mediaId = u"up1"_s;
    thumbnailRunning.file.thumbPath = u"/outbox/p-thumb.jpg"_s;
    uploading.outboxMedia = {thumbnailRunning};
    media->tapMessage(uploading);
    EXPECT_EQ(sheetKeys(), QStringList{u"discardMessage"_s});
    media->pressMessage(directRoom(), uploading);
    EXPECT_EQ(sheetKeys(), QStringList{u"discardMessage"_s});

    // A press on a sent message opens its actions; choosing one runs it.
    media->pressMessage(directRoom(), message(kMe, MessageStatus::sent));
    EXPECT_EQ(sheetKeys(), (QStringList{u"replyMessage"_s, u"deleteForEveryone"_s}));
    media->pressMessage(directRoom(), message(kOther, MessageStatus::sent));
    host.tap(u"replyMessage"_s);
    // The choice is not handled within the tap itself, so the event is waited for.
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{u"reply m7"_s});
}

TEST_F(ChatRoomMediaTest, TheEmojiToggleOpensThePanelAndClosingItGivesTheFieldBack) {
    int closedByToggle = 0;
    QStringList chosen;
    QObject::connect(media, &ChatRoomMedia::emojiClosedByToggle, [&] { ++closedByToggle; });
    QObject::connect(media, &ChatRoomMedia::emojiChosen, [&](const QString& emoji) { chosen << emoji; });
    // Stands in for the composer: opening or closing the panel only announces a change, and the
    // parts are shown or hidden by the call made in answer.
    QObject::connect(media, &ChatRoomMedia::dockChanged, [&] { media->showDockParts(true, true); });
    EXPECT_EQ(media->emojiButton()->accessibleName(), u"Add emoji"_s);
    EXPECT_FALSE(media->emojiPanel()->isVisible());

    host.tap(u"emoji"_s);
    host.settle();
    EXPECT_TRUE(media->isEmojiOpen());
    EXPECT_TRUE(media->emojiPanel()->isVisible());
    EXPECT_EQ(media->emojiButton()->accessibleName(), u"Hide emoji"_s);
    host.tap(u"emoji-0"_s);
    EXPECT_EQ(chosen, QStringList{emojiPanelEmoji()[0]});

    host.tap(u"emoji"_s);
    host.settle();
    EXPECT_FALSE(media->emojiPanel()->isVisible());
    // The count covers the whole test, so it also shows that neither opening the panel nor
    // choosing an emoji reported a close.
    EXPECT_EQ(closedByToggle, 1);
}

TEST_F(ChatRoomMediaTest, TheGalleryShortcutShowsOnlyOverAnEmptyFieldWithRoomWhileMoreCanBeAttached) {
    EXPECT_TRUE(media->galleryButton()->isVisible());
    EXPECT_EQ(media->attachButton()->accessibleName(), u"Attach"_s);
    EXPECT_EQ(media->galleryButton()->accessibleName(), u"Photos and videos"_s);
    // The first argument says whether the field is empty, the second whether there is room. Each
    // is switched off alone, so the shortcut is shown to need both.
    media->showDockParts(false, true);
    EXPECT_FALSE(media->galleryButton()->isVisible());
    media->showDockParts(true, false);
    EXPECT_FALSE(media->galleryButton()->isVisible());
    // A file attached: nothing more can be added.
    PreparedAttachment file;
    file.kind = ChatMediaKind::file;
    file.name = u"a.pdf"_s;
    // Puts a prepared file in directly, with no picker or preparer. Both arguments below are true
    // again, so the attached file alone must hide the shortcut.
    media->attachments().restore({file});
    media->showDockParts(true, true);
    EXPECT_FALSE(media->galleryButton()->isVisible());
    EXPECT_TRUE(media->strip()->isVisible());
}
