/*
 * Runs the media uploader against a local test backend and checks both the good path and each way
 * a transfer can stop. An upload asks the API for a ticket, sends the file's bytes to the address
 * and with the headers named there, then reports completion under the ticket's id. Tests steer
 * this by queuing answers on the backend, by changing the file on disk or by cancelling from the
 * progress callback. They then look at the error, the log and the requests the backend received,
 * since a failed transfer must not be reported complete. Two plain tests cover the send timeout
 * and the JSON of an upload source.
 */
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/net/api_client.h"
#include "core/net/session.h"
#include "features/auth/data/token_store.h"
#include "features/chat/data/chat_database_factory.h"
#include "features/media/media_uploader.h"
#include "media/media_area.h"
#include "support/fake_time.h"
#include "support/log_capture.h"
#include "support/memory_secure_store.h"
#include "test_backend.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using testbackend::Fault;

const QString kMediaPath = QStringLiteral("/v1/media");

TEST(UploadSendTimeout, IsSixtySecondsAndOneMorePerWhole64KiBOfTheAnnouncedLength) {
    // The timeout is 60 seconds plus the length divided by 65536, rounded down: 65535 adds
    // nothing, 65536 adds one and 1048576 adds 16. A length that is missing, not a number or
    // negative falls back to the base of 60.
    const QList<std::pair<std::optional<QByteArray>, int>> table = {
        {QByteArrayLiteral("65535"), 60},   {QByteArrayLiteral("65536"), 61}, {QByteArrayLiteral("1048576"), 76},
        {std::nullopt, 60},                 {QByteArrayLiteral("many"), 60},  {QByteArrayLiteral("-70000"), 60},
    };
    for (const auto& [length, seconds] : table) {
        HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("image/jpeg")}};
        if (length) {
            // The name is in lower case here and must still be found, or 65536 would give 60 and
            // not 61.
            headers.append({QByteArrayLiteral("content-length"), *length});
        }
        EXPECT_EQ(uploadSendTimeout(headers), std::chrono::seconds(seconds)) << length.value_or("none").toStdString();
    }
}

TEST(UploadSourceJson, HoldsThePresentFieldsAndTheWaveformInBase64) {
    UploadSource voice{QStringLiteral("AUDIO"), QStringLiteral("/outbox/v.m4a"), QStringLiteral("audio/mp4"), 4096};
    voice.durationMs = 3200;
    // Bytes of 200 lie outside ASCII and can't go into JSON as they are; the 64 bytes become 88
    // Base64 characters.
    voice.waveform = QByteArray(64, char(200));
    // The comparison is of whole objects, so an extra key fails it as well: the local path must
    // not be sent, and fields that were not set must be absent.
    EXPECT_EQ(voice.toJson(), (QJsonObject{{QStringLiteral("kind"), QStringLiteral("AUDIO")},
                                           {QStringLiteral("mime"), QStringLiteral("audio/mp4")},
                                           {QStringLiteral("size"), 4096},
                                           {QStringLiteral("durationMs"), 3200},
                                           {QStringLiteral("waveform"), QString::fromLatin1(QByteArray(64, char(200)).toBase64())}}));
}

// The uploader of a signed-in user against the test backend, on fake time.
class MediaUploaderTest : public ::testing::Test {
protected:
    MediaUploaderTest() {
        backend.start();
        const auto me = backend.addUser(testbackend::NewUser{QStringLiteral("me@example.test"), {}, QStringLiteral("Me")});
        const auto tokens = backend.issueSession(me.id);
        client = std::make_shared<ApiClient>(std::make_unique<HttpTransport>(backend.baseUrl(), HttpTimeouts{}, time, time),
                                             std::make_shared<TokenStore>(secure), time);
        // The session is stored before a test body starts, so the API calls of the uploader are
        // made as this user.
        runTask(client->storeSession(Session(tokens.accessToken, tokens.refreshToken, me.id)));
    }

    // Each call builds a new uploader and storage client, but they share the signed-in API client.
    // Plain addresses are allowed by default because the test backend's storage address is not
    // https.
    MediaUploader uploader(bool httpsOnly = false) {
        return MediaUploader(client, std::make_shared<MediaHttpClient>(time, time), httpsOnly);
    }
    // The file name is fixed, so a second call in the same test overwrites the first photo. The
    // bytes are flushed when the local file object closes on return, before the caller starts an
    // upload.
    UploadSource photo(qint64 size) {
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'p'));
        return UploadSource{QStringLiteral("IMAGE"), path, QStringLiteral("image/jpeg"), size, 640, 480};
    }
    // The failure of an upload, or none when it succeeded.
    std::exception_ptr outcomeOf(MediaUploader up, UploadSource source, CancelToken token = {}) {
        // The uploader is held by value, so one made as a temporary stays alive until the task has
        // ended.
        try {
            runTask(up.uploadFile(std::move(source), std::move(token)));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    static ApiError apiErrorOf(const std::exception_ptr& failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiError& error) {
            return error;
        } catch (...) {
            // Another error type marks the test as failed, and the placeholder returned below lets
            // the caller's remaining checks still run.
            ADD_FAILURE() << "not an ApiError: " << errorTypeName(std::current_exception()).toStdString();
        }
        return ApiError(ApiErrorKind::unknown);
    }
    // A POST /v1/media answer that sends the bytes to uploadUrl with these headers.
    void ticketTo(const QString& uploadUrl, QJsonObject headers = {{QStringLiteral("Content-Type"), QStringLiteral("image/jpeg")}}) {
        // Despite its name, the queued fault is a successful 201 answer here; it takes the place
        // of the ticket the backend would have issued. The id is fixed as m-1, which lets a test
        // look for its completion request later.
        backend.failNext(Fault::answering(kMediaPath, 201,
                                          QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("m-1")},
                                                                    {QStringLiteral("uploadUrl"), uploadUrl},
                                                                    {QStringLiteral("uploadHeaders"), headers}})));
    }

    std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
    testbackend::TestBackend backend{testbackend::TestBackend::Options{{}, time, time, {}}};
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<ApiClient> client;
    QTemporaryDir dir;
    LogCapture log;
};

TEST_F(MediaUploaderTest, UploadsInThreeStepsWithProgressAndAnswersTheMediaId) {
    QList<std::pair<qint64, qint64>> progress;
    const UploadSource source = photo(300'000);
    const QString id = runTask(uploader().uploadFile(source, CancelToken(), [&](qint64 sent, qint64 total) {
        progress << std::pair(sent, total);
    }));
    // The id is checked at each stage: the stored bytes, exactly one completion request and a
    // medium that can be attached all belong to the returned id.
    ASSERT_EQ(backend.media().uploads().size(), 1);
    EXPECT_EQ(backend.media().uploads()[0].mediaId, id);
    EXPECT_EQ(backend.media().uploads()[0].size, 300'000);
    EXPECT_EQ(backend.received(QStringLiteral("/v1/media/%1/complete").arg(id)).size(), 1);
    EXPECT_TRUE(backend.media().isAttachable(id, 1));
    ASSERT_FALSE(progress.isEmpty());
    // The last report must reach the full size, so a progress bar ends at 100 percent.
    EXPECT_EQ(progress.last(), (std::pair<qint64, qint64>(300'000, 300'000)));
}

TEST_F(MediaUploaderTest, TheMediaIdOfTheTicketStaysOneSegmentOfTheCompletion) {
    const QUrl storage = backend.mediaUrl(QStringLiteral("anywhere"));
    backend.failNext(Fault::answering(kMediaPath, 201,
                                      QJsonDocument(QJsonObject{{QStringLiteral("id"), QStringLiteral("../../me")},
                                                                {QStringLiteral("uploadUrl"), storage.toString()},
                                                                {QStringLiteral("uploadHeaders"), QJsonObject()}})));
    // The storage step is answered with 200 so that the upload gets as far as the completion,
    // which is what this test is about.
    backend.failNext(Fault::answering(storage.path(), 200, QJsonDocument(QJsonObject())));
    const ApiError refused = apiErrorOf(outcomeOf(uploader(), photo(100)));
    // The completion endpoint itself looked the whole id up; nothing reached /v1/me.
    EXPECT_EQ(refused.code(), QStringLiteral("MEDIA_NOT_FOUND"));
    // The slashes of the id must arrive as %2F. Put into the path as they are, the two dots would
    // climb out of /v1/media and address another endpoint.
    EXPECT_EQ(backend.received(QStringLiteral("/v1/media/..%2F..%2Fme/complete")).size(), 1);
    EXPECT_TRUE(backend.received(QStringLiteral("/v1/me")).isEmpty());
}

TEST_F(MediaUploaderTest, AFileThatChangedSincePreparationFailsBeforeAnyRequest) {
    UploadSource source = photo(1000);
    // The file holds 1000 bytes but was announced with 999. The size is compared before the ticket
    // is requested, so no media entry is created on the backend for a file that can't be sent.
    source.size = 999;
    const std::exception_ptr failure = outcomeOf(uploader(), source);
    ASSERT_TRUE(failure);
    EXPECT_EQ(errorTypeName(failure), QStringLiteral("FileSystemError"));
    EXPECT_EQ(errorMessageOf(failure), QStringLiteral("the prepared file is gone or changed"));
    EXPECT_TRUE(backend.received(kMediaPath).isEmpty());
}

TEST_F(MediaUploaderTest, StorageFailuresMapToTheirErrors) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        ApiErrorKind kind;
        std::optional<int> status;
        std::optional<QString> code;
        QString logLine;
    };
    // An absent status or code means that the error must carry none, while an empty log line means
    // that the log isn't checked. The cases part at different points: a bad ticket header fails
    // while the ticket is read, a refusal or redirect carries the storage's status, and a refused
    // connection counts as a network error.
    const QList<Case> cases = {
        {"a header that is not a text", [&] { ticketTo(backend.storageBaseUrl().toString(), {{QStringLiteral("Content-Length"), 5}}); },
         ApiErrorKind::unknown, std::nullopt, std::nullopt, QStringLiteral("media: unexpected response (FormatError)")},
        {"the storage refuses", [&] { backend.media().faults() = {1, 403}; }, ApiErrorKind::http, 403, QStringLiteral("UPLOAD_FAILED"),
         QStringLiteral("media: storage refused the upload (403)")},
        {"a redirect is not followed", [&] { ticketTo(backend.baseUrl().toString() + QStringLiteral("/elsewhere"));
                                             // The redirect's own status has to come back as the
                                             // failure.
                                             backend.failNext(Fault::answering(QStringLiteral("/elsewhere"), 307, QJsonDocument(QJsonObject())));
                                           },
         ApiErrorKind::http, 307, QStringLiteral("UPLOAD_FAILED"), QStringLiteral("media: storage refused the upload (307)")},
        {"nothing listens", [&] { ticketTo(QStringLiteral("http://127.0.0.1:1/upload")); }, ApiErrorKind::network, std::nullopt,
         std::nullopt, {}},
        {"a local file address", [&] { ticketTo(QUrl::fromLocalFile(dir.filePath(QStringLiteral("written"))).toString()); },
         ApiErrorKind::unknown, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // The log grows over all cases, so just the lines added since this point count; otherwise
        // a line from an earlier case could satisfy a later one.
        const qsizetype linesBefore = log.lines().size();
        c.arrange();
        const ApiError error = apiErrorOf(outcomeOf(uploader(), photo(100)));
        EXPECT_EQ(error.kind(), c.kind) << c.name;
        EXPECT_EQ(error.status(), c.status) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.lines().mid(linesBefore).contains(c.logLine)) << c.name << ": " << log.joined().toStdString();
        }
    }
    // Qt's network access manager can write to file addresses, so an unchecked one would have
    // created this file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("written"))));
    // This covers the cases whose ticket came from ticketTo, as those carry the id m-1.
    EXPECT_TRUE(backend.received(QStringLiteral("/v1/media/m-1/complete")).isEmpty());
}

TEST_F(MediaUploaderTest, WhereOnlyHttpsIsAllowedAPlainAddressGetsNoByte) {
    // The backend still issues a ticket, but its plain storage address is refused before the
    // transfer. Unlike the refused file address above, this error carries the code UPLOAD_FAILED.
    const ApiError error = apiErrorOf(outcomeOf(uploader(true), photo(100)));
    EXPECT_EQ(error.kind(), ApiErrorKind::unknown);
    EXPECT_EQ(error.code(), QStringLiteral("UPLOAD_FAILED"));
    EXPECT_TRUE(backend.media().uploads().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("media: storage address refused (not https)")));
}

TEST_F(MediaUploaderTest, CancellingTheTokenEndsTheTransferAsCancelled) {
    CancelToken token;
    // The file is large so that the transfer is still under way when the first progress report
    // arrives.
    const UploadSource source = photo(30'000'000);
    std::exception_ptr failure;
    try {
        runTask(uploader().uploadFile(source, token, [&](qint64 sent, qint64) {
            if (sent > 0) {
                // The cancel is posted as a microtask and so runs after the progress callback has
                // returned, not in the middle of it. The lambda holds a copy of the token, and
                // cancelling the copy ends the upload because copies share their state.
                postMicrotask([token] { token.cancel(QStringLiteral("chat closed")); });
            }
        }));
    } catch (...) {
        failure = std::current_exception();
    }
    EXPECT_EQ(apiErrorOf(failure).kind(), ApiErrorKind::cancelled);
    EXPECT_TRUE(backend.media().uploads().isEmpty());
}

TEST_F(MediaUploaderTest, AFileCutShortWhileItGoesOutFailsAsAFileSystemError) {
    const UploadSource source = photo(30'000'000);
    bool cut = false;
    std::exception_ptr failure;
    try {
        runTask(uploader().uploadFile(source, CancelToken(), [&](qint64 sent, qint64) {
            // The exchange makes the cut happen at the first report with sent bytes and not again.
            // The file shrinks from 30,000,000 to 1000 bytes, so the announced length can no
            // longer be delivered.
            if (sent > 0 && !std::exchange(cut, true)) {
                QFile::resize(source.path, 1000);
            }
        }));
    } catch (...) {
        failure = std::current_exception();
    }
    EXPECT_EQ(errorTypeName(failure), QStringLiteral("FileSystemError"));
    // value(0) gives a default entry where nothing was stored, so the lookup is valid whether or
    // not the storage kept an upload.
    EXPECT_TRUE(backend.received(QStringLiteral("/v1/media/%1/complete").arg(backend.media().uploads().value(0).mediaId)).isEmpty());
}

} // namespace
} // namespace ravolin::test
