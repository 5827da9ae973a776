/*
 * Puts a list of text and voice messages into a real window and checks that the voice messages in
 * sight get live player widgets inside their bubbles. Messages pass through the row builder into
 * the model, the view lays the rows out, and widgets appear once the view has the room's player.
 * Events are processed after a change and before anything is read, because layout and widget
 * placement may wait for the event loop.
 */
#include "features/chat/ui/message_list_view.h"

#include "chat_ui_fixtures.h"
#include "core/async/run_task.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/theme_scope.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/message_row_layout.h"
#include "features/chat/ui/voice_message_player_view.h"
#include "features/media/voice/voice_fakes.h"
#include "support/app_look.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

namespace {

const QDateTime kNow = localTime(15, 12);

// A direct room's messages 1..count: every third one a voice message of seq seconds, the
// others text; every other one mine.
QList<ChatMessage> conversation(int count) {
    QList<ChatMessage> messages;
    for (int seq = 1; seq <= count; ++seq) {
        // The minute is kept within 0 to 59: message 59 is at 08:59 and message 60 at 08:00 again.
        ChatMessage message = sentMessage(seq, seq % 2 == 0 ? kMe : kAnn, seq % 3 == 0 ? QString() : QStringLiteral("Message %1").arg(seq),
                                          localTime(15, 8, seq % 60), 20);
        if (seq % 3 == 0) {
            // Only the media is taken over, so number, sender and time stay as set above. Lengths
            // are in milliseconds: message 3 gets 3000, which its bubble shows as 0:03.
            ChatMedia voice = voiceMessage(QString::number(seq), seq * 1000).media.first();
            message.media = {voice};
        }
        messages.append(message);
    }
    return messages;
}

class MessageListVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        installAppLook();
        window = std::make_unique<QWidget>();
        new ThemeScope(window.get(), AppTheme::light());
        new LocalizationsScope(window.get(), std::make_shared<AppLocalizationsEn>());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        model = new MessageListModel(window.get());
        view = new MessageListView;
        layout->addWidget(view);
        view->setModel(model);
        window->resize(420, 640);
        window->show();
        QCoreApplication::processEvents();
    }

    void show(const QList<ChatMessage>& messages) {
        model->setList(MessageRowList(rows.build(kEnglish, directRoom(), messages, kMe, kNow)));
        QCoreApplication::processEvents();
    }

    // Owns the model as its parent and the view through the layout, so the two plain pointers
    // below are not deleted by the fixture.
    std::unique_ptr<QWidget> window;
    MessageListModel* model = nullptr;
    MessageListView* view = nullptr;
    MessageRowBuilder rows;
    QList<std::shared_ptr<FakePlaybackHandle>> handles;
    // Made from handles, so it must stay declared after them: members are initialized in the order
    // of their declaration.
    std::unique_ptr<VoicePlayerController> player = fakeVoicePlayer(handles);
};

} // namespace

TEST_F(MessageListVoiceTest, VoiceMessagesInSightShowLiveViewsInsideTheirBubbles) {
    const QList<ChatMessage> messages = conversation(60);
    show(messages);
    // Without the room's player there is nothing to play them with.
    EXPECT_EQ(view->voiceViewOf(messages[59].clientId), nullptr);

    view->setVoicePlayer(player.get());
    QCoreApplication::processEvents();
    // Checks both directions, a widget exactly where the layout has a voice part, and returns how
    // many were met. The callers ask for more than zero, or the loop could pass without seeing one
    // voice message.
    const auto checkViews = [&] {
        int shown = 0;
        for (const QString& key : view->visibleKeys()) {
            const auto layout = view->layoutOf(key);
            VoiceMessagePlayerView* voice = view->voiceViewOf(key);
            EXPECT_EQ(voice != nullptr, layout->voice.has_value()) << key.toStdString();
            if (voice) {
                ++shown;
                EXPECT_TRUE(voice->isVisible());
                EXPECT_TRUE(view->bubbleRect(key)->contains(QRectF(voice->geometry()))) << key.toStdString();
                EXPECT_EQ(voice->size(), QSize(240, 48));
            }
        }
        return shown;
    };
    EXPECT_GT(checkViews(), 0);
    const qsizetype inSight = view->viewport()->findChildren<VoiceMessagePlayerView*>().size();
    // Of the 60 messages 20 are voice messages, so fewer than 20 widgets means they are not made
    // for the whole list.
    EXPECT_LT(inSight, 20);

    // Scrolled to the oldest end: the views follow the rows in sight, and no more are made.
    view->scrollToOldestEnd();
    QCoreApplication::processEvents();
    EXPECT_GT(checkViews(), 0);
    // Message 60 is a voice message too, but it lies at the newest end, now out of sight.
    EXPECT_EQ(view->voiceViewOf(messages[59].clientId), nullptr);
    EXPECT_LE(view->viewport()->findChildren<VoiceMessagePlayerView*>().size(), inSight + 2);

    // A voice message has its length and no text line; the text messages have no voice part.
    VoiceMessagePlayerView* third = view->voiceViewOf(messages[2].clientId);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->bubble()->timeLabel()->text(), QStringLiteral("0:03"));
    EXPECT_EQ(view->layoutOf(messages[2].clientId)->text, nullptr);
    EXPECT_FALSE(view->layoutOf(messages[1].clientId)->voice);

    // A play reaches the bubble through the player, without the list laying anything out anew.
    const int layoutsBefore = view->cachedLayoutCount();
    runTask(player->toggle(messages[2]));
    EXPECT_EQ(third->bubble()->playButton()->face(), VoicePartButton::Face::pause);
    // An unchanged count shows that the button's new face came without another layout being
    // cached.
    EXPECT_EQ(view->cachedLayoutCount(), layoutsBefore);
}
