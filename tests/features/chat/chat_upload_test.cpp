/*
 * Runs the life of a chat attachment against a test backend: the file waits in the outbox folder,
 * a POST asks the server for an upload, the bytes go to the storage, and the message then leaves
 * as a socket frame naming the media ids. The tests queue faults on the backend, send, wait for a
 * condition and move a fake clock, so holds between attempts are checked to the millisecond
 * without real waiting. The fault has to be queued before the request it is meant for. The last
 * tests cover the sweep that clears old outbox files around a sync, and what keeps a file from it:
 * its age, a message using it, or a hold by the composer or recorder.
 */
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/outbox_files.h"
#include "features/chat/ui/composer_attachments.h"
#include "features/media/image_compressor.h"
#include "features/media/voice/voice_fakes.h"
#include "media/media_area.h"
#include "support/log_capture.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QJsonDocument>

namespace ravolin::test {
namespace {

using namespace std::chrono_literals;
using testbackend::Fault;

// Faults queued for this path are used up by the POSTs alone, not by the put to the storage or the
// later complete call. Tests can therefore count faults and POSTs one for one.
const QString kMediaPath = QStringLiteral("/v1/media");

class ChatUpload : public ChatRepositoryFixture {
protected:
    // Returns when sendMessage is done, which can be well before the files are up, so callers wait
    // for the outcome themselves.
    void send(QList<PreparedAttachment> attachments, const QString& text = {}) {
        runTask(repository->sendMessage(directRoom, text, std::move(attachments)));
    }
    // Refused and dropped POSTs are in this list too, so its size is the number of attempts made
    // so far and not of files accepted.
    QList<testbackend::ReceivedRequest> mediaPosts() { return backend.received(kMediaPath); }
    QList<testbackend::MediaArea::ReceivedUpload> puts() { return backend.media().uploads(); }
    // When each POST /v1/media came, in milliseconds after the first.
    QList<qint64> postTimes() {
        QList<qint64> times;
        for (const auto& post : mediaPosts()) {
            times << mediaPosts()[0].receivedAt.msecsTo(post.receivedAt);
        }
        return times;
    }
    QList<testbackend::StoredChatMessage> serverMessages() { return backend.chatRooms().allMessages(directRoom); }
    // The client id of the only unsent message.
    QString onlyClientId() {
        // Failed messages are in this list as well as waiting ones, so call this while a single
        // message with media is in the store. The check is an EXPECT because ASSERT cannot be used
        // in a function that returns a value; value(0) then gives an empty message instead of
        // reading past the end.
        const auto unsentMessages = runTask(store->unsentWithMedia());
        EXPECT_EQ(unsentMessages.size(), 1);
        return unsentMessages.value(0).clientId;
    }
    // Moves time on by delay once the loop has ended and waits for the next POST.
    void nextAttemptAfter(std::chrono::milliseconds delay, qsizetype posts) {
        // The argument posts counts the attempts already made: nextAttemptAfter(8s, 2) expects two
        // POSTs now and the third 8 s on. The clock may move only once the loop has stopped, as
        // the hold is measured from there. A failed ASSERT leaves this helper only; the calling
        // test runs on.
        ASSERT_TRUE(waitFor([&] { return mediaPosts().size() == posts && !repository->isUploading(); }));
        settleQueue();
        // The wait is pinned from both sides: for 2 s there must be no new POST at 1999 ms and one
        // at 2000 ms. A single step of the full delay would also pass for a hold that is too
        // short.
        time->advance(delay - 1ms);
        settleQueue();
        ASSERT_EQ(mediaPosts().size(), posts) << "a moment before " << delay.count() << " ms";
        time->advance(1ms);
        ASSERT_TRUE(waitFor([&] { return mediaPosts().size() == posts + 1; })) << delay.count() << " ms";
    }
    // Takes the fault by value and hands it back changed, so it can wrap a Fault factory call
    // inside failNext.
    static Fault withRetryAfter(Fault fault, int seconds) {
        fault.retryAfterSeconds = seconds;
        return fault;
    }
    // Lives as long as the test, so the refusals of all attempts can be counted at its end.
    LogCapture log;
};

// Follows one photo with a thumbnail through each stage: two POSTs, two puts, one frame. The sizes
// 300 and 3000 tell the two files apart at every stage.
TEST_F(ChatUpload, TheThumbnailGoesUpBeforeThePhotoAndTheMessageAfterBoth) {
    connectAndSync();
    send({preparedPhoto(QStringLiteral("cat"), 3000, 300)}, QStringLiteral("look"));
    // Two ends are awaited: the server has the message, and the client has seen it confirmed and
    // no longer lists it as pending.
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1 && pending().isEmpty(); }));

    ASSERT_EQ(mediaPosts().size(), 2);
    // The whole object is compared, so an extra field would fail too: the thumbnail goes without a
    // name, while the photo below carries one.
    EXPECT_EQ(mediaPosts()[0].json(), (QJsonObject{{QStringLiteral("kind"), QStringLiteral("IMAGE")},
                                                   {QStringLiteral("mime"), QStringLiteral("image/jpeg")},
                                                   {QStringLiteral("size"), 300},
                                                   {QStringLiteral("width"), 160},
                                                   {QStringLiteral("height"), 120}}));
    EXPECT_EQ(mediaPosts()[1].json(), (QJsonObject{{QStringLiteral("kind"), QStringLiteral("IMAGE")},
                                                   {QStringLiteral("mime"), QStringLiteral("image/jpeg")},
                                                   {QStringLiteral("size"), 3000},
                                                   {QStringLiteral("width"), 800},
                                                   {QStringLiteral("height"), 600},
                                                   {QStringLiteral("name"), QStringLiteral("cat.jpg")}}));
    ASSERT_EQ(puts().size(), 2);
    EXPECT_EQ(puts()[0].size, 300);
    EXPECT_EQ(puts()[1].size, 3000);
    // The storage received exactly the headers it handed out.
    for (const auto& put : puts()) {
        // Header names are compared without regard to case, as HTTP has it. A missing header gives
        // an empty array, which is what the authorization check below relies on.
        const auto header = [&](const QByteArray& name) {
            for (const auto& [key, value] : put.headers) {
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    return value;
                }
            }
            return QByteArray();
        };
        EXPECT_FALSE(header("x-upload-token").isEmpty());
        EXPECT_EQ(header("content-type"), QByteArrayLiteral("image/jpeg"));
        EXPECT_TRUE(header("authorization").isEmpty()) << "no bearer token reaches the storage";
    }
    EXPECT_EQ(backend.received(QStringLiteral("/v1/media/%1/complete").arg(puts()[0].mediaId)).size(), 1);

    const QJsonObject frame = backend.chatSockets().sends()[0].frame;
    // The frame turns the upload order round: the photo, uploaded second, is the id, and the
    // thumbnail, uploaded first, is attached to it as thumbId.
    EXPECT_EQ(frame.value(QStringLiteral("media")).toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("id"), puts()[1].mediaId}, {QStringLiteral("thumbId"), puts()[0].mediaId}}}));
    const QJsonObject media = serverMessages()[0].media[0].toObject();
    EXPECT_EQ(media.value(QStringLiteral("id")).toString(), puts()[1].mediaId);
    EXPECT_TRUE(media.value(QStringLiteral("thumbUrl")).isString());
    // The confirmed message's outbox files are gone, and so is its progress.
    ASSERT_TRUE(waitFor([&] { return QDir(outbox()).entryList(QDir::Files).isEmpty(); }));
}

TEST_F(ChatUpload, TheFilesOfTheOlderMessageGoFirstAndProgressCountsUploadedFiles) {
    connectAndSync();
    // The second POST (the first photo) waits, so the state after the thumbnail shows.
    backend.failNext(Fault::delayed(kMediaPath, 0ms));
    // Faults are taken in the order they were queued. The one of 0 ms is used up by the
    // thumbnail's POST, so that this one meets the photo's.
    backend.failNext(Fault::delayed(kMediaPath, 5s));
    send({preparedPhoto(QStringLiteral("older"), 100'000, 10'000)});
    send({preparedPhoto(QStringLiteral("newer"), 2'000)});
    const QString older = runTask(store->unsentWithMedia()).value(0).clientId;
    // A held answer means the photo's POST has arrived, so the thumbnail before it is completely
    // done and the progress stands still while it is read.
    ASSERT_TRUE(waitFor([&] { return backend.heldAnswers() == 1; }));
    ASSERT_TRUE(repository->uploadProgress(older));
    // Progress is weighed by bytes over all files of the message: the thumbnail's 10,000 of 10,000
    // + 100,000 are up.
    EXPECT_DOUBLE_EQ(*repository->uploadProgress(older), 10.0 / 110.0);
    time->advance(5s);
    // Once the loop is idle the newer photo is up as well, but its message is not at the server
    // yet: its frame waits for the spacing between sends.
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1 && !repository->isUploading(); }));
    settleQueue();
    // The second frame keeps its distance from the first.
    time->advance(125ms);
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 2 && pending().isEmpty(); }));
    // The newer message was queued while the older one was stuck, yet its only file comes last,
    // after both files of the older.
    EXPECT_EQ(puts()[0].size, 10'000);
    EXPECT_EQ(puts()[1].size, 100'000);
    EXPECT_EQ(puts()[2].size, 2'000);
    EXPECT_EQ(serverMessages()[0].media[0].toObject().value(QStringLiteral("size")).toInteger(), 100'000);
    EXPECT_FALSE(repository->uploadProgress(older)) << "gone with the confirmation";
}

TEST_F(ChatUpload, ThreeRefusedUploadsOfOneFileFailItsMessageOnceWithUploadFailed) {
    connectAndSync();
    // Here the POST succeeds and the storage refuses the bytes, so each attempt makes one POST and
    // one refused put.
    backend.media().faults().failUploads = 3;
    send({preparedPhoto(QStringLiteral("doomed"), 500)});
    const QString clientId = onlyClientId();
    // Client holds between the attempts: 2 s, then 8 s; neither is shown.
    nextAttemptAfter(2s, 1);
    // The hold may already be over as the next attempt runs: none is not shown either.
    const std::optional<UploadHold> hold = repository->uploadHold();
    EXPECT_FALSE(hold && hold->shown);
    nextAttemptAfter(8s, 2);
    ASSERT_TRUE(waitFor([&] { return unsent(clientId)->status == MessageStatus::failed; }));
    ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
    // Moves the clock once more before the check, so the list is read after the failure has had
    // time to be reported; one entry must be all there is.
    time->advance(1ms);
    EXPECT_EQ(errors, QStringList{QStringLiteral("UPLOAD_FAILED")});
    // Each refusal is logged twice, by the media layer and by the chat upload above it, hence
    // three lines of each kind for three attempts.
    EXPECT_EQ(log.lines().filter(QStringLiteral("media: storage refused the upload (503)")).size(), 3);
    EXPECT_EQ(log.lines().filter(QStringLiteral("chat upload refused (503 UPLOAD_FAILED)")).size(), 3);
    EXPECT_TRUE(serverMessages().isEmpty());

    // A retry resets the count and keeps nothing back: it uploads again at once.
    runTask(repository->retryMessage(clientId));
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1 && !unsent(clientId); }));
}

TEST_F(ChatUpload, ARetryWaitsOutTheHoldTheServerAskedFor) {
    socketOnRealTime = true;
    connectAndSync();
    // All three attempts the message has are refused with a wait of 120 s, which replaces the 2 s
    // and 8 s the client would choose itself.
    backend.failNext(withRetryAfter(Fault::failing(kMediaPath, 503, QStringLiteral("BUSY"), 3), 120));
    send({preparedPhoto(QStringLiteral("busy"), 500)});
    const QString clientId = onlyClientId();
    nextAttemptAfter(120s, 1);
    nextAttemptAfter(120s, 2);
    ASSERT_TRUE(waitFor([&] { return unsent(clientId)->status == MessageStatus::failed && !repository->isUploading(); }));
    // The clock has not moved since the third refusal, so the end of the hold can be compared
    // exactly. The hold outlives the message's failure.
    const QDateTime holdEnds = time->now().addSecs(120);
    ASSERT_TRUE(repository->uploadHold());
    EXPECT_EQ(repository->uploadHold()->until, holdEnds);

    // The server's wait stands; only a hold the client chose itself gives way to a retry.
    runTask(repository->retryMessage(clientId));
    settleQueue();
    EXPECT_EQ(mediaPosts().size(), 3);
    EXPECT_EQ(repository->uploadHold()->until, holdEnds);
    // 119 s and then 1 s make up the 120 s; the retry asked for in between neither shortens the
    // wait nor starts it anew.
    time->advance(119s);
    settleQueue();
    EXPECT_EQ(mediaPosts().size(), 3) << "a second before the server's wait ends";
    time->advance(1s);
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1; }));
    // Three refused attempts and the one that went through.
    EXPECT_EQ(mediaPosts().size(), 4);
}

TEST_F(ChatUpload, FullStorageHoldsUploadsFifteenMinutesEachTimeAndNeverReportsUploadFailed) {
    socketOnRealTime = true;
    connectAndSync();
    backend.failNext(Fault::failing(kMediaPath, 507, QStringLiteral("STORAGE_FULL"), 3));
    send({preparedPhoto(QStringLiteral("big"), 500)});
    const QString clientId = onlyClientId();
    // A full storage is reported at the first refusal, unlike the quiet holds of other failures,
    // and the event carries the time the hold ends.
    ASSERT_TRUE(waitFor([&] { return errorEvents.size() == 1; }));
    const QDateTime firstHold = time->now();
    EXPECT_EQ(errorEvents[0].until, firstHold.addSecs(15 * 60));
    ASSERT_TRUE(repository->uploadHold());
    EXPECT_TRUE(repository->uploadHold()->storageFull);
    EXPECT_TRUE(repository->uploadHold()->shown);
    nextAttemptAfter(15min, 1);
    nextAttemptAfter(15min, 2);
    // The third refusal both reports the full storage again and uses up the message's attempts.
    // The list below shows that no UPLOAD_FAILED is added for that.
    ASSERT_TRUE(waitFor([&] { return errorEvents.size() == 3 && unsent(clientId)->status == MessageStatus::failed; }));
    EXPECT_EQ(errors, QStringList(3, QStringLiteral("STORAGE_FULL")));
}

TEST_F(ChatUpload, ShortHoldsAreQuietAndALongWaitOfTheServerIsShown) {
    connectAndSync();
    int changes = 0;
    backend.failNext(Fault::failing(kMediaPath, 500, QStringLiteral("BOOM")));
    backend.failNext(withRetryAfter(Fault::failing(kMediaPath, 503, QStringLiteral("BUSY")), 120));
    send({preparedPhoto(QStringLiteral("patient"), 500)});
    // The first attempt meets the plain 500. It gives the client's own hold of 2 s, which is there
    // to be read but is neither shown nor reported.
    ASSERT_TRUE(waitFor([&] { return mediaPosts().size() == 1 && repository->uploadHold(); }));
    EXPECT_EQ(repository->uploadHold()->until, time->now().addSecs(2));
    EXPECT_FALSE(repository->uploadHold()->shown);
    // Connected after the quiet hold has begun, so the count covers only what follows, among it
    // the hold that is shown.
    QObject::connect(repository.get(), &ChatRepository::changed, [&] { ++changes; });
    time->advance(2s);
    ASSERT_TRUE(waitFor([&] { return errorEvents.size() == 1; }));
    // The clock stood still since the second attempt, so the event must end exactly 120 s from
    // now, the wait the server asked for.
    EXPECT_EQ(errorEvents[0], (ChatErrorEvent{QStringLiteral("UPLOAD_WAIT"), time->now().addSecs(120)}));
    EXPECT_TRUE(repository->uploadHold()->shown);
    EXPECT_GT(changes, 0);
    nextAttemptAfter(120s, 2);
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1; }));
    EXPECT_FALSE(repository->uploadHold());
}

TEST_F(ChatUpload, NetworkFailuresRetryAfter5_10_20_40_60_60SecondsAndASuccessStartsOver) {
    connectAndSync();
    // Six drops are twice the number of refusals that fail a message. A dropped connection does
    // not count towards that limit, so the message survives and no error is reported.
    backend.failNext(Fault::dropping(kMediaPath, 6));
    send({preparedPhoto(QStringLiteral("far"), 500)});
    const QList<std::chrono::milliseconds> waits = {5s, 10s, 20s, 40s, 60s, 60s};
    for (int i = 0; i < waits.size(); ++i) {
        // Before wait i there have been i + 1 POSTs: the first wait of 5 s follows one POST, the
        // last of 60 s follows six, and the seventh POST succeeds.
        nextAttemptAfter(waits[i], i + 1);
    }
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1 && pending().isEmpty(); }));
    EXPECT_TRUE(errors.isEmpty());

    backend.failNext(Fault::dropping(kMediaPath, 1));
    send({preparedPhoto(QStringLiteral("near"), 500)});
    // Seven POSTs belong to the first photo, so the dropped one is the eighth. A wait of 5 s and
    // not 60 s shows that the success reset the series.
    nextAttemptAfter(5s, 8);
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 2; }));
}

TEST_F(ChatUpload, RefusedFilesFailTheirMessageWithoutTheirIdsAndTheNextFileGoesOn) {
    connectAndSync();
    // This refusal is final: the message fails on one answer, with no further attempt. The fault
    // meets the thumbnail's POST, the first one made.
    backend.failNext(Fault::failing(kMediaPath, 422, QStringLiteral("FILE_NOT_ALLOWED")));
    send({preparedPhoto(QStringLiteral("refused"), 500, 50)});
    send({preparedPhoto(QStringLiteral("fine"), 500)});
    // The clock is never moved in this test, so the second photo gets through only if the refusal
    // put no hold on the queue. A failed message is not in pending(), though the store still has
    // it.
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1 && pending().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return errors == QStringList{QStringLiteral("FILE_NOT_ALLOWED")}; }));
    const auto failed = runTask(store->unsentWithMedia());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].status, MessageStatus::failed);
    EXPECT_FALSE(failed[0].outboxMedia[0].thumbId) << "uploaded ids are forgotten";
}

TEST_F(ChatUpload, DiscardingTheMessageWhoseFileIsUploadingStopsItAndTheNextUploadStarts) {
    connectAndSync();
    // The clock stays put, so this answer is held until the end of the test. The second photo can
    // go up only because discarding gives up the request instead of waiting for it.
    backend.failNext(Fault::delayed(kMediaPath, 8s));
    send({preparedPhoto(QStringLiteral("changed my mind"), 500)});
    const QString discarded = onlyClientId();
    send({preparedPhoto(QStringLiteral("this one"), 500)});
    ASSERT_TRUE(waitFor([&] { return backend.heldAnswers() == 1; }));
    runTask(repository->discardMessage(discarded));
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1 && pending().isEmpty(); }));
    EXPECT_FALSE(unsent(discarded));
    // Discarding takes the prepared file from the outbox along with the message, and it is not
    // reported as an error.
    EXPECT_FALSE(QFile::exists(QDir(outbox()).filePath(QStringLiteral("changed my mind.jpg"))));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ChatUpload, AStorageAddressThatIsNotHttpsIsRefusedAndTheMessageEndsFailed) {
    // The test storage hands out an address that is not https, so with this switch on the client
    // itself refuses it. That happens after the POST, which is why the attempts and their waits of
    // 2 s and 8 s look like those of a refusing storage.
    httpsOnlyUploads = true;
    connectAndSync();
    send({preparedPhoto(QStringLiteral("in clear"), 500)});
    const QString clientId = onlyClientId();
    nextAttemptAfter(2s, 1);
    nextAttemptAfter(8s, 2);
    ASSERT_TRUE(waitFor([&] { return unsent(clientId)->status == MessageStatus::failed && !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("UPLOAD_FAILED")});
    EXPECT_TRUE(puts().isEmpty()) << "no byte went to the storage";
    EXPECT_EQ(log.lines().filter(QStringLiteral("media: storage address refused (not https)")).size(), 3);
}

TEST(PreparedFilesIntact, ChecksOnlyTheFilesStillToUpload) {
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its full length is on disk before the check
    // looks at it.
    const auto file = [&](const QString& name, qint64 size) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'f'));
        return f.fileName();
    };
    PreparedAttachment photo;
    photo.kind = ChatMediaKind::image;
    photo.path = file(QStringLiteral("p.jpg"), 100);
    photo.mime = QStringLiteral("image/jpeg");
    photo.size = 100;
    photo.thumbPath = file(QStringLiteral("t.jpg"), 10);
    photo.thumbSize = 10;
    ChatMessage message;
    // The two empty values are the photo's media id and the thumbnail's id. With neither set both
    // files are still to upload, so both must exist with their recorded lengths.
    message.outboxMedia = {OutboxMedia{photo, std::nullopt, std::nullopt, 0}};
    EXPECT_TRUE(preparedFilesIntact(message));
    EXPECT_TRUE(preparedFilesIntact(ChatMessage{})) << "nothing to check";

    // The photo is up, the thumbnail is not: only the thumbnail counts.
    QFile::resize(photo.path, 99);
    // The photo now has 99 bytes against the recorded 100. With its media id set it needs no more
    // reading, so the difference does not matter.
    message.outboxMedia[0].mediaId = QStringLiteral("up");
    EXPECT_TRUE(preparedFilesIntact(message));
    QFile::remove(*photo.thumbPath);
    EXPECT_FALSE(preparedFilesIntact(message));
    // The thumbnail is up, the photo is not: the photo counts.
    message.outboxMedia[0] = OutboxMedia{photo, std::nullopt, QStringLiteral("thumb up"), 0};
    EXPECT_FALSE(preparedFilesIntact(message)) << "the photo changed length";
    // With both ids set nothing is left to read: the result is true although the photo has the
    // wrong length and the thumbnail is gone.
    message.outboxMedia[0].mediaId = QStringLiteral("up");
    EXPECT_TRUE(preparedFilesIntact(message));
}

class ChatOutboxSweep : public ChatUpload {
protected:
    // The file is written first and aged afterwards, since writing would give it a fresh time
    // again.
    QString fileAged(const QString& name, std::chrono::minutes age) {
        const QString path = outboxFile(name, 10);
        makeOld(path, age);
        return path;
    }
    void makeOld(const QString& path, std::chrono::minutes age) {
        QFile file(path);
        // The time can only be set on an open file, and ReadWrite leaves the content alone where
        // WriteOnly would cut it to nothing.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        // The age is counted back from the fake clock and not from the real one, because the tests
        // judge file ages by that clock.
        EXPECT_TRUE(file.setFileTime(time->now().addSecs(-age.count() * 60), QFileDevice::FileModificationTime));
    }
};

TEST_F(ChatOutboxSweep, DeletesOnlyUnusedFilesOlderThanAnHourLyingDirectlyInTheOutbox) {
    // The repository is made but not connected yet, so all files can be laid out and aged before
    // the sweep, which comes with connectAndSync below.
    make();
    // 61 and 59 minutes lie on either side of the one hour limit. The nested file is far older, so
    // only its place in a subfolder can save it.
    const QString stale = fileAged(QStringLiteral("stale.jpg"), 61min);
    const QString young = fileAged(QStringLiteral("young.jpg"), 59min);
    QDir(outbox()).mkpath(QStringLiteral("sub"));
    const QString nested = fileAged(QStringLiteral("sub/nested.jpg"), 600min);
    // An old file of a failed message stays, and so does one prepared long ago that a
    // message only now uses (sending gives it a fresh time).
    PreparedAttachment kept = preparedPhoto(QStringLiteral("kept"), 10);
    // Same name and same size of 10 as the prepared photo, so the attachment still describes the
    // file and only its age changes.
    fileAged(QStringLiteral("kept.jpg"), 600min);
    ChatMessage failed;
    failed.roomId = directRoom;
    failed.senderId = me.id;
    failed.clientId = QStringLiteral("failed-one");
    failed.outboxMedia = {OutboxMedia{kept, std::nullopt, std::nullopt, 0}};
    failed.createdAt = Timestamp::fromDateTime(time->now());
    failed.status = MessageStatus::pending;
    // The message is stored as pending and then marked failed, so it refers to its file without
    // being uploaded during the sync.
    runTask(store->insertPending(failed));
    runTask(store->markFailed(failed.clientId));
    const PreparedAttachment late = preparedPhoto(QStringLiteral("late"), 10);
    fileAged(QStringLiteral("late.jpg"), 600min);
    send({late});
    // Checked before connecting, because once the message is sent and confirmed its file leaves
    // the outbox anyway. The fresh time is what protects it from the sweep.
    EXPECT_GT(QFileInfo(late.path).lastModified(), time->now().addSecs(-60));

    connectAndSync();
    // The stale file going away is the sign that the sweep has run. Without waiting for it the
    // three checks below would pass even if nothing was swept.
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(stale); }));
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_TRUE(QFile::exists(nested));
    EXPECT_TRUE(QFile::exists(kept.path));
}

TEST_F(ChatOutboxSweep, KeepsOldFilesThatTheComposerOrTheRecorderStillHolds) {
    make();
    // The room's recorder and composer strip, writing to the outbox and holding what they wrote.
    auto recorder = std::make_shared<FakeAudioRecorder>(time);
    QList<PreparedAttachment> recorded;
    // The recorder gets the same outboxHolds as the composer strip below. Through it the sweep
    // learns of files that no stored message refers to yet.
    VoiceRecorderController voice(VoiceRecorderController::Collaborators{
        servicesOver(recorder)(), fixedFolderGetter(outbox()), [&](PreparedAttachment recording) { recorded << recording; },
        [](VoiceProblem) {}, time, time, outboxHolds});
    QWidget screen;
    auto* strip = new ComposerAttachments(
        &screen, nullptr,
        std::make_shared<ChatMediaPreparer>(std::make_shared<ImageCompressService>(std::make_shared<DesktopImageCompressor>()),
                                            std::make_shared<VideoCompressService>(), fixedFolderGetter(outbox()),
                                            fixedFolderGetter(dir.filePath(QStringLiteral("tmp")))),
        DeviceCapabilities{false, false, false, false}, outboxHolds);

    // A hands-free recording stopped when the room was covered, and a photo put in the
    // strip; both wait for Send for two hours, beside an old file that nothing holds.
    runTask(voice.start());
    // Dragging up by the lock distance makes the recording hands-free, so that the pause below
    // stops it and keeps it for sending.
    voice.drag(0, -VoiceRecorderController::kLockDistance);
    time->advance(2s);
    runTask(voice.onAppPaused());
    // Must hold before the path is read: the next line takes it out of its optional without a
    // check.
    ASSERT_EQ(voice.state(), VoiceRecordState::stopped);
    const QString recording = *voice.path();
    // A real picture is needed here, since the strip compresses it and makes a thumbnail from it;
    // filler bytes would not decode.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString picked = dir.filePath(QStringLiteral("picked.jpg"));
    ASSERT_TRUE(image.save(picked, "JPEG"));
    runTask(strip->prepareAttachments({PickedPhoto{picked}}));
    ASSERT_EQ(strip->attachments().size(), 1);
    const PreparedAttachment photo = strip->attachments().first();
    ASSERT_TRUE(photo.thumbPath.has_value());
    // The thumbnail is a file of its own in the outbox, so it is aged and must be held just like
    // the photo.
    for (const QString& path : {recording, photo.path, *photo.thumbPath}) {
        makeOld(path, 120min);
    }
    // Has the same age as the held files, so the hold is the one difference between what goes and
    // what stays.
    const QString unheld = fileAged(QStringLiteral("unheld.jpg"), 120min);

    connectAndSync();
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(unheld); }));
    EXPECT_TRUE(QFile::exists(recording));
    EXPECT_TRUE(QFile::exists(photo.path));
    EXPECT_TRUE(QFile::exists(*photo.thumbPath));

    // Send finds both.
    runTask(voice.stopAndSend());
    // stopAndSend hands the recording to the callback given above, which puts it in recorded; the
    // test sends it from there.
    ASSERT_EQ(recorded.size(), 1);
    send(recorded);
    // The attachments move from the strip into a message, which from then on is what refers to the
    // files.
    send(strip->takeAll());
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 1; }));
    // The next send frame keeps its spacing after the first.
    time->advance(125ms);
    ASSERT_TRUE(waitFor([&] { return serverMessages().size() == 2; }));
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
} // namespace ravolin::test
