/*
 * Exercises the sending queue of the chat repository against a backend that can delay, lose or
 * refuse "send" frames. A message is stored as a pending row, goes out in a frame with its client
 * id, and stops being pending when a confirmation or a sync brings the server's copy, or when it
 * fails. The tests set the faults before the frame they concern, move the fake clock to just
 * before a deadline and then onto it, and count the frames the server recorded. The socket itself
 * is real, so after moving the clock they settle the queue or wait for a condition before reading
 * a result.
 */
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/send_errors.h"
#include "support/log_capture.h"

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;

// Frames the server had a moment before and at a time.
using Counts = std::pair<qsizetype, qsizetype>;

class ChatSend : public ChatRepositoryFixture {
protected:
    testbackend::ChatSocketHub& hub() { return backend.chatSockets(); }
    // The hub's live list in order of arrival. It covers the whole test, reconnects included, so
    // indexes and sizes are running totals.
    const QList<testbackend::ChatSocketHub::ReceivedSend>& sends() { return hub().sends(); }
    // value() gives an empty frame for an index not reached yet, so a missing frame shows up as an
    // empty id and not as a crash.
    QString sentClientId(int index) { return sends().value(index).frame.value(QStringLiteral("clientId")).toString(); }
    // Milliseconds between the first "send" frame and the one at index, on the shared fake clock.
    qint64 sentAfter(int index) { return sends().value(0).at.msecsTo(sends().value(index).at); }

    // Returns once sendMessage has ended, which means the row is stored, not that the message was
    // delivered. Delivery has to be waited for separately.
    void send(const QString& text, QList<PreparedAttachment> attachments = {}, QList<qint64> mentions = {}) {
        runTask(repository->sendMessage(directRoom, text, std::move(attachments), std::nullopt, std::move(mentions)));
    }
    // The server's messages of the direct room, by their texts.
    QStringList serverTexts() {
        QStringList texts;
        for (const auto& message : backend.chatRooms().allMessages(directRoom)) {
            // A message without text adds an empty string, so the size of the list is also the
            // number of messages on the server.
            texts << message.text.value_or(QString());
        }
        return texts;
    }
    // Waits until the client has handled count error frames in all.
    void awaitErrorFrames(int count) {
        // Log lines add up over the test, so count includes the refusals of earlier steps.
        // Settling afterwards lets the client finish handling the frame, including any resend
        // timer, before a test moves the clock. A failed ASSERT leaves only this helper, and the
        // test goes on.
        ASSERT_TRUE(waitFor([&] { return log.lines().filter(QStringLiteral("chat error frame (")).size() == count; }));
        settleQueue();
    }
    // The number of "send" frames the server has after time moves on by delay, a moment
    // before it and at it.
    Counts sendsAround(std::chrono::milliseconds delay) {
        // Both steps together move the clock by exactly delay: 5 s becomes 4,999 ms and then 1 ms.
        // A frame sent too early is already in the first count, and one sent too late is missing
        // from the second.
        time->advance(delay - 1ms);
        settleQueue();
        const qsizetype before = sends().size();
        time->advance(1ms);
        // The outcome is not checked here; if no frame comes, the two counts are equal and the
        // caller's comparison fails.
        waitFor([&] { return sends().size() > before; });
        return {before, sends().size()};
    }

    LogCapture log;
};

// No file exists at this path. That is enough for checks made when the message is stored, but an
// upload could not read it, so it suits only a repository that is not resumed.
PreparedAttachment attachment(ChatMediaKind kind, const QString& name) {
    PreparedAttachment file;
    file.kind = kind;
    file.path = QStringLiteral("/nowhere/") + name;
    file.mime = QStringLiteral("application/octet-stream");
    file.size = 10;
    return file;
}

// One byte stands for one bar, so bars is the length of the waveform that the check looks at.
PreparedAttachment voice(int bars) {
    PreparedAttachment file = attachment(ChatMediaKind::audio, QStringLiteral("voice.m4a"));
    file.waveform = QByteArray(bars, char(100));
    return file;
}

TEST_F(ChatSend, SendMessageRefusesWhatNoMessageMayCarryBeforeStoringAnything) {
    // Not resumed, so accepted messages stay pending and can be counted.
    make();
    const PreparedAttachment photo = attachment(ChatMediaKind::image, QStringLiteral("p.jpg"));
    const PreparedAttachment file = attachment(ChatMediaKind::file, QStringLiteral("f.pdf"));
    struct Case {
        const char* name;
        QString text;
        QList<PreparedAttachment> attachments;
        // Empty: accepted.
        QString refusal;
        // The number of attachments, which the error must carry as its value. Accepted cases do
        // not use it.
        qint64 count;
    };
    const QString tooMany = QStringLiteral("at most 10 images and videos, or one file");
    const QString voiceAlone = QStringLiteral("a voice message goes alone, without text");
    const QString waveform = QStringLiteral("a voice message needs its 64-bar waveform");
    // The cases sit on both sides of the limits: 10 and 11 photos, 63 and 64 bars. A voice message
    // with a photo is refused for not being alone, not for the mix of attachments.
    const QList<Case> cases = {
        {"ten photos", {}, QList<PreparedAttachment>(10, photo), {}, 10},
        {"eleven photos", {}, QList<PreparedAttachment>(11, photo), tooMany, 11},
        {"one file with text", QStringLiteral("the report"), {file}, {}, 1},
        {"a file and a photo", {}, {file, photo}, tooMany, 2},
        {"a voice message with text", QStringLiteral("listen"), {voice(64)}, voiceAlone, 1},
        {"a voice message and a photo", {}, {voice(64), photo}, voiceAlone, 2},
        {"a voice message of 63 bars", {}, {voice(63)}, waveform, 1},
        {"a voice message without bars", {}, {attachment(ChatMediaKind::audio, QStringLiteral("v.m4a"))}, waveform, 1},
        {"a voice message of 64 bars", {}, {voice(64)}, {}, 1},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, because accepted cases leave their rows behind.
        const qsizetype before = pending().size();
        try {
            send(c.text, c.attachments);
            EXPECT_TRUE(c.refusal.isEmpty()) << c.name;
            EXPECT_EQ(pending().size(), before + 1) << c.name;
        } catch (const ArgumentError& error) {
            EXPECT_EQ(error.message(), c.refusal) << c.name;
            EXPECT_EQ(error.name(), QStringLiteral("attachments")) << c.name;
            EXPECT_EQ(error.value(), c.count) << c.name;
            EXPECT_EQ(pending().size(), before) << c.name;
        }
    }
    // Nothing to send is no error either.
    const qsizetype before = pending().size();
    // Empty text and text of blanks alone end without an error and without a row.
    send(QString());
    send(QStringLiteral(" \n\t "));
    EXPECT_EQ(pending().size(), before);
}

TEST_F(ChatSend, TextAndFrameSizesAreBoundedInclusively) {
    make();
    // One code point but two QChars and four bytes in UTF-8. 4000 of them make a QString of size
    // 8000, so a limit on size() would refuse them, while their 16,000 bytes still leave room for
    // the rest of the frame.
    const QString emoji = QStringLiteral("\U0001F600");
    send(emoji.repeated(4000));
    EXPECT_THROW(send(emoji.repeated(4001)), MessageTooLong) << "4001 code points";

    // The frame: {"clientId":"<36>","roomId":<id>,"text":"<text>","type":"send"} is 85
    // bytes and the room id's digits around the text. A control character is written as
    // \u00XX, six bytes: fewer than 4000 code points fill 16,384 bytes.
    const qsizetype textBytes = 16384 - 85 - QString::number(directRoom).size();
    const QString control(1, QChar(1));
    // For a room id of one digit textBytes is 16,298: 2716 control characters take 16,296 bytes
    // and two letters fill the rest, 2718 characters in all.
    const QString exact = control.repeated(textBytes / 6) + QStringLiteral("a").repeated(textBytes % 6);
    // Keeps the text below the limit on code points, so the refusal further down can come only
    // from the size of the frame.
    ASSERT_LT(exact.size(), 4000);
    send(exact);
    EXPECT_EQ(pending().last().text, exact) << "exactly 16,384 bytes";
    EXPECT_THROW(send(exact + QStringLiteral("a")), MessageTooLong) << "16,385 bytes";
    // The emoji text and the exact one; the two refused texts left no row.
    EXPECT_EQ(pending().size(), 2);
}

TEST_F(ChatSend, RepeatedMentionsAreStoredAndSentOnce) {
    connectAndSync();
    send(QStringLiteral("@bo @me @bo"), {}, {peer.id, me.id, peer.id});
    ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
    // The first occurrence keeps its place: peer, me, peer becomes peer, me.
    EXPECT_EQ(sends()[0].frame.value(QStringLiteral("mentions")).toArray(), (QJsonArray{peer.id, me.id}));
    // Waits for the confirmation, so the row read next is the sent message and no longer the
    // pending one.
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty(); }));
    const QList<ChatMessage> stored = runTask(store->loadMessages(directRoom, 10));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].mentions, (QList<qint64>{peer.id, me.id}));
}

TEST_F(ChatSend, TheNextMessageGoesOnlyAfterTheConfirmationAndAtLeast125MillisecondsLater) {
    connectAndSync();
    // The first confirmation comes 5 s late, the second at once.
    hub().faults().delayAcks = 1;
    hub().faults().ackDelay = 5s;
    send(QStringLiteral("one"));
    send(QStringLiteral("two"));
    // The server has already stored the first message while its confirmation is held back. What
    // releases the second message is therefore the confirmation, not the storing.
    ASSERT_TRUE(waitFor([&] { return sends().size() == 1 && serverTexts().size() == 1; }));
    time->advance(4999ms);
    settleQueue();
    EXPECT_EQ(sends().size(), 1) << "no confirmation, no second frame";
    time->advance(1ms);
    ASSERT_TRUE(waitFor([&] { return sends().size() == 2; }));
    // The 5000 ms spent waiting already exceed the 125 ms spacing, so no further delay is added.
    EXPECT_EQ(sentAfter(1), 5000);

    // A confirmation at once: the third frame keeps 125 ms from the second.
    ASSERT_TRUE(waitFor([&] { return serverTexts().size() == 2 && pending().isEmpty(); }));
    // The clock has not moved since the second frame, so the whole spacing is still ahead: two
    // frames at 124 ms, three at 125 ms.
    send(QStringLiteral("three"));
    settleQueue();
    EXPECT_EQ(sendsAround(125ms), Counts(2, 3));
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty(); }));
    EXPECT_EQ(sentAfter(2) - sentAfter(1), 125);
    EXPECT_EQ(serverTexts(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST_F(ChatSend, AMissingConfirmationSendsTheSameClientIdAgainAfterTenSecondsAndTheServerKeepsOneMessage) {
    connectAndSync();
    hub().faults().delayAcks = 1;
    // Longer than the 10 s after which the client sends again, so the confirmation of the first
    // frame arrives 5 s after the resend. The resend itself is confirmed at once, as only one
    // confirmation is delayed.
    hub().faults().ackDelay = 15s;
    send(QStringLiteral("are you there"));
    ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
    time->advance(9999ms);
    settleQueue();
    EXPECT_EQ(sends().size(), 1);
    time->advance(1ms);
    ASSERT_TRUE(waitFor([&] { return sends().size() == 2 && pending().isEmpty(); }));
    // The client id stays the same across resends. It lets the server recognise the second frame
    // and keep a single message with seq 1.
    EXPECT_EQ(sentClientId(1), sentClientId(0));
    // The late confirmation of the first frame changes nothing.
    time->advance(5s);
    settleQueue();
    EXPECT_EQ(serverTexts(), QStringList{QStringLiteral("are you there")});
    EXPECT_EQ(storedSeqs(directRoom), QList<qint64>{1});
    EXPECT_EQ(sends().size(), 2);
}

TEST_F(ChatSend, SendFailedResendsAfter5_10_20_30_30SecondsAndAConfirmationStartsOver) {
    connectAndSync();
    // One refusal for each wait in the list below, so the sixth frame is accepted.
    hub().faults().refuseSends = 5;
    hub().faults().refuseCode = QStringLiteral("SEND_FAILED");
    send(QStringLiteral("stubborn"));
    const QList<std::chrono::milliseconds> waits = {5s, 10s, 20s, 30s, 30s};
    for (int i = 0; i < waits.size(); ++i) {
        // The wait begins when the client handles the refusal. Moving the clock before that would
        // use up time the resend timer has not started to count.
        awaitErrorFrames(i + 1);
        EXPECT_EQ(sendsAround(waits[i]), Counts(i + 1, i + 2)) << "resend " << i + 1;
    }
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty(); }));
    EXPECT_EQ(serverTexts(), QStringList{QStringLiteral("stubborn")});

    // The confirmation started the count over: the next refusal waits 5 s again.
    hub().faults().refuseSends = 1;
    send(QStringLiteral("next"));
    // The sixth frame went out at this same fake instant, so the new message first waits out the
    // spacing and becomes the seventh.
    EXPECT_EQ(sendsAround(125ms), Counts(6, 7));
    awaitErrorFrames(6);
    EXPECT_EQ(sendsAround(5s), Counts(7, 8));
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty(); }));
}

TEST_F(ChatSend, RateLimitedResendsAfterOneSecondWithoutRaisingTheFailureCount) {
    connectAndSync();
    hub().faults().refuseSends = 1;
    hub().faults().refuseCode = QStringLiteral("RATE_LIMITED");
    send(QStringLiteral("slow down"));
    awaitErrorFrames(1);
    // Armed again before the clock moves, so that the resend after 1 s meets the other refusal.
    hub().faults().refuseSends = 1;
    hub().faults().refuseCode = QStringLiteral("SEND_FAILED");
    EXPECT_EQ(sendsAround(1s), Counts(1, 2));
    awaitErrorFrames(2);
    // The first "SEND_FAILED" of the run: 5 s, as if no refusal had come before.
    EXPECT_EQ(sendsAround(5s), Counts(2, 3));
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty(); }));
}

TEST_F(ChatSend, ARefusalWithACodeTheClientDoesNotKnowFailsTheMessageAndTheNextOneGoesAtOnce) {
    connectAndSync();
    hub().faults().refuseSends = 1;
    hub().faults().refuseCode = QStringLiteral("TOO_SPICY");
    send(QStringLiteral("first"));
    send(QStringLiteral("second"));
    awaitErrorFrames(1);
    // Only the spacing after the refused frame holds the next one back.
    EXPECT_EQ(sendsAround(125ms), Counts(1, 2));
    // The first message is missing on the server, yet nothing is pending: a failed message no
    // longer counts as pending and does not block the queue.
    ASSERT_TRUE(waitFor([&] { return serverTexts() == QStringList{QStringLiteral("second")} && pending().isEmpty(); }));
    const QString refused = sentClientId(0);
    EXPECT_EQ(unsent(refused)->status, MessageStatus::failed);
    ASSERT_TRUE(waitFor([&] { return errors == QStringList{QStringLiteral("TOO_SPICY")}; }));

    // No resend behind the user's back; a retry sends it once more.
    time->advance(60s);
    settleQueue();
    // 60 s is longer than the longest wait between resends, 30 s, so a resend that was still
    // planned would have shown up here.
    EXPECT_EQ(sends().size(), 2);
    runTask(repository->retryMessage(refused));
    ASSERT_TRUE(waitFor([&] { return serverTexts().size() == 2 && !unsent(refused); }));
    EXPECT_EQ(serverTexts().last(), QStringLiteral("first"));
    // The retry reuses the client id of the refused frame. It reaches the server after the second
    // message, so the order there differs from the order of writing.
    EXPECT_EQ(sentClientId(2), refused);
}

TEST_F(ChatSend, AnErrorFrameForAPendingMessageThatIsNotInFlightLeavesItPending) {
    connectAndSync();
    hub().faults().delayAcks = 1;
    hub().faults().ackDelay = 5s;
    send(QStringLiteral("a"));
    send(QStringLiteral("b"));
    ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
    // The confirmation of "a" is held back, so "b", the last pending message, has not been sent
    // yet.
    const QString waiting = pending().last().clientId;
    ASSERT_NE(waiting, sentClientId(0));
    // The same unknown code fails a message that is in flight, as the test before this one shows.
    // Here it names one that has not gone out, so its row must not change.
    hub().sendToUser(me.id, QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                                        {QStringLiteral("code"), QStringLiteral("TOO_SPICY")},
                                        {QStringLiteral("clientId"), waiting}});
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("chat error frame (TOO_SPICY)")); }));
    settleQueue();
    EXPECT_EQ(unsent(waiting)->status, MessageStatus::pending);
    time->advance(5s);
    ASSERT_TRUE(waitFor([&] { return pending().isEmpty(); }));
    EXPECT_EQ(serverTexts(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The frame was logged, but listeners of the repository's errors hear nothing of it.
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ChatSend, AMessageWaitingForItsUploadHoldsBackNoLaterMessage) {
    connectAndSync();
    // The photo's upload waits 5 s for its media id.
    backend.failNext(testbackend::Fault::delayed(QStringLiteral("/v1/media"), 5s));
    send({}, {preparedPhoto(QStringLiteral("beach"), 2000)});
    // A held answer shows that the upload has reached the backend, so the text below is written
    // while the photo really is waiting.
    ASSERT_TRUE(waitFor([&] { return backend.heldAnswers() == 1; }));
    send(QStringLiteral("text after the photo"));
    ASSERT_TRUE(waitFor([&] { return serverTexts() == QStringList{QStringLiteral("text after the photo")}; }));
    time->advance(5s);
    ASSERT_TRUE(waitFor([&] { return serverTexts().size() == 2 && pending().isEmpty(); }));
    // The photo was written first but comes last on the server, because its frame could go only
    // after the upload. Its empty text arrives as no text at all, not as an empty string.
    const auto photo = backend.chatRooms().allMessages(directRoom).last();
    EXPECT_EQ(photo.media.size(), 1);
    EXPECT_FALSE(photo.text.has_value());
}

TEST_F(ChatSend, AMessageInFlightWhenTheConnectionEndsGoesAgainAfterTheNextSyncOnce) {
    connectAndSync();
    // A frame lost on the way: after the reconnect the same client id goes again.
    hub().faults().loseSends = 1;
    send(QStringLiteral("lost on the way"));
    // The hub records a frame even when it then loses it, so this proves that the message went out
    // before the connection is cut.
    ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
    hub().dropAll();
    // The client has to notice the loss before the clock moves, or the 1 s below would pass before
    // the wait for the reconnect has begun.
    ASSERT_TRUE(waitFor([&] { return !repository->isOnline(); }));
    time->advance(1s);
    ASSERT_TRUE(waitFor([&] { return repository->isOnline() && pending().isEmpty(); }));
    EXPECT_EQ(sends().size(), 2);
    EXPECT_EQ(sentClientId(1), sentClientId(0));

    // A message stored whose confirmation was lost: the sync's catch-up confirms it, and
    // nothing goes again.
    hub().faults().delayAcks = 1;
    // The clock moves by little more than 1 s in the rest of the test, so this confirmation never
    // arrives.
    hub().faults().ackDelay = 60s;
    send(QStringLiteral("stored, not confirmed"));
    EXPECT_EQ(sendsAround(125ms), Counts(2, 3));
    // The message must be on the server before the connection drops; otherwise this would repeat
    // the lost frame above and a resend would be right.
    ASSERT_TRUE(waitFor([&] { return serverTexts().size() == 2; }));
    hub().dropAll();
    ASSERT_TRUE(waitFor([&] { return !repository->isOnline(); }));
    time->advance(1s);
    ASSERT_TRUE(waitFor([&] { return repository->isOnline() && pending().isEmpty(); }));
    settleQueue();
    // Still three frames: the client learned of the stored message from the sync and did not send
    // it again.
    EXPECT_EQ(sends().size(), 3);
    EXPECT_EQ(serverTexts(), (QStringList{QStringLiteral("lost on the way"), QStringLiteral("stored, not confirmed")}));
    EXPECT_EQ(storedSeqs(directRoom), (QList<qint64>{1, 2}));
}

TEST_F(ChatSend, DiscardingAFailedMessageDeletesItsRowAndItsOutboxFiles) {
    connectAndSync();
    const PreparedAttachment photo = preparedPhoto(QStringLiteral("gone"), 100, 10);
    // The photo is removed before sending, so the upload finds no file and the message fails. The
    // thumbnail stays, which leaves a file for the discard to delete.
    QFile::remove(photo.path);
    send(QStringLiteral("with a photo that went"), {photo});
    ASSERT_TRUE(waitFor([&] { return errors == QStringList{QStringLiteral("FILE_GONE")}; }));
    // The send helper returns nothing, so the client id is read from the store, which lists failed
    // messages of the room too.
    const QString clientId = runTask(store->loadMessages(directRoom, 10)).value(0).clientId;
    ASSERT_EQ(unsent(clientId)->status, MessageStatus::failed);
    runTask(repository->discardMessage(clientId));
    EXPECT_FALSE(unsent(clientId));
    EXPECT_FALSE(QFile::exists(*photo.thumbPath));
    // The missing file is noticed before the backend is asked for a media id.
    EXPECT_TRUE(backend.received(QStringLiteral("/v1/media")).isEmpty());
}

} // namespace
} // namespace ravolin::test
