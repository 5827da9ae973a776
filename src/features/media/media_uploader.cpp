/*
 * Sends a file or bytes to media storage and returns the media id that the API assigned. A
 * prepared file is first checked on a worker, then joins the same path as in-memory data: POST the
 * description, PUT the body to the address in the answer, POST the completion. The order is fixed,
 * since the first answer supplies the address, headers and id that the later steps use. Any
 * failure leaves as an exception, and the steps after it do not run.
 */
#include "features/media/media_uploader.h"

#include "build_settings.h"
#include "core/async/worker_pool.h"
#include "core/json/json_object_reader.h"
#include "core/net/path_segment.h"
#include "core/util/kill_point.h"
#include "core/util/log.h"
#include "core/util/error.h"

#include <QFile>
#include <QFileInfo>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The send time-out of every upload, before its length adds to it.
constexpr std::chrono::seconds kBaseSendTimeout{60};
// Bytes of an upload's length per extra second of its send time-out.
constexpr qint64 kBytesPerExtraSecond = 65536;

// The storage address and headers that POST /v1/media answers with its media id.
struct StorageTicket {
    QString id;
    QUrl uploadUrl;
    HttpHeaders uploadHeaders;
};

// Throws on a malformed answer, so no partly filled ticket gets out. An address such as
// "/bucket/a" has no scheme, counts as relative and is rejected; which scheme it has is checked
// later, by uploadThreeSteps.
StorageTicket readTicket(const QJsonObject& body) {
    const JsonObjectReader in(body);
    StorageTicket ticket;
    ticket.id = in.requiredString("id"_L1);
    ticket.uploadUrl = QUrl(in.requiredString("uploadUrl"_L1), QUrl::StrictMode);
    if (!ticket.uploadUrl.isValid() || ticket.uploadUrl.isRelative()) {
        throw FormatError(QStringLiteral("not an absolute address: uploadUrl"));
    }
    const QJsonObject headers = in.requiredObject("uploadHeaders"_L1);
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (!it.value().isString()) {
            throw FormatError(QStringLiteral("not a text: uploadHeaders"));
        }
        ticket.uploadHeaders.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    }
    return ticket;
}

} // namespace

QJsonObject UploadSource::toJson() const {
    QJsonObject body{{u"kind"_s, kind}, {u"mime"_s, mime}, {u"size"_s, size}};
    if (width) {
        body.insert(u"width"_s, *width);
    }
    if (height) {
        body.insert(u"height"_s, *height);
    }
    if (durationMs) {
        body.insert(u"durationMs"_s, *durationMs);
    }
    if (name) {
        body.insert(u"name"_s, *name);
    }
    if (waveform) {
        body.insert(u"waveform"_s, QString::fromLatin1(waveform->toBase64()));
    }
    return body;
}

bool preparedFileUnchanged(const UploadSource& source) {
    const QFileInfo info(source.path);
    // Length is the only sign of change looked at: a file rewritten with the same number of bytes
    // still passes. A missing path or a directory fails isFile.
    if (!info.isFile() || info.size() != source.size) {
        return false;
    }
    QFile file(source.path);
    return file.open(QIODevice::ReadOnly);
}

std::chrono::milliseconds uploadSendTimeout(const HttpHeaders& uploadHeaders) {
    // Stays 0 when no such header is found, which leaves just the base time-out however large the
    // body is.
    qint64 length = 0;
    for (const auto& [name, value] : uploadHeaders) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 parsed = value.trimmed().toLongLong(&ok);
            // Text that is not a number, or a negative one, counts as 0, so the time-out never
            // falls below the base. The first matching header decides.
            length = ok && parsed > 0 ? parsed : 0;
            break;
        }
    }
    // Whole division drops the remainder: 65535 bytes add nothing, while 10485760 bytes add 160 s
    // and give 220 s in all.
    return kBaseSendTimeout + std::chrono::seconds(length / kBytesPerExtraSecond);
}

namespace {

// The three steps on copies of the uploader's parts: the uploader may go while they run.
QCoro::Task<QString> uploadThreeSteps(std::shared_ptr<ApiClient> api, std::shared_ptr<MediaHttpClient> http, bool httpsOnly,
                                      QJsonObject body, UploadBody data, CancelToken cancelToken, UploadProgress onProgress) {
    const QJsonObject answer = co_await api->post(u"/v1/media"_s, body, {}, cancelToken);
    const StorageTicket ticket = decodeOrFail(u"media"_s, [&] { return readTicket(answer); });
    if (httpsOnly && ticket.uploadUrl.scheme() != u"https"_s) {
        // A file never travels in clear; the caller counts this as a failed upload.
        logLine(u"media: storage address refused (not https)"_s);
        throw ApiError(ApiErrorKind::unknown, std::nullopt, u"UPLOAD_FAILED"_s);
    }
    try {
        // The callback may run only once, because it moves data and onProgress out. Its captures
        // by reference hold because this coroutine's frame lives until the awaited request ends.
        co_await runLinkedRequest<void>(cancelToken, [&](CancelToken transport) {
            return http->upload(ticket.uploadUrl, ticket.uploadHeaders, std::move(data), std::move(transport),
                             uploadSendTimeout(ticket.uploadHeaders), std::move(onProgress));
        });
    } catch (const HttpFailure& failure) {
        // Only HttpFailure is translated, so a FileSystemError from reading the body passes
        // through as it is. A 403 from storage becomes kind http with status 403 and the code
        // UPLOAD_FAILED; kinds other than http keep their mapped error.
        const ApiError mapped = ApiError::fromHttpFailure(failure);
        if (mapped.kind() != ApiErrorKind::http) {
            throw mapped;
        }
        logLine(u"media: storage refused the upload ("_s + QString::number(mapped.status().value_or(0)) + u')');
        throw ApiError(ApiErrorKind::http, mapped.status(), u"UPLOAD_FAILED"_s);
    }
    killPoint("media-upload-stored");
    // Runs only once the PUT has succeeded. If this call fails, the id is not returned although
    // the bytes are stored, and calling again starts over with a new POST.
    co_await api->post(u"/v1/media/"_s + pathSegment(ticket.id) + u"/complete"_s, std::nullopt, {}, cancelToken);
    co_return ticket.id;
}

QCoro::Task<QString> uploadPreparedFile(std::shared_ptr<ApiClient> api, std::shared_ptr<MediaHttpClient> http, bool httpsOnly,
                                        UploadSource source, CancelToken cancelToken, UploadProgress onProgress) {
    // The job gets its own copy of source, as the worker reads it on another thread and the fields
    // are needed again below.
    if (!co_await runOnWorker([source] { return preparedFileUnchanged(source); })) {
        throw FileSystemError(QStringLiteral("the prepared file is gone or changed"));
    }
    co_return co_await uploadThreeSteps(std::move(api), std::move(http), httpsOnly, source.toJson(),
                                        UploadBody::ofFile(source.path, source.size), std::move(cancelToken),
                                        std::move(onProgress));
}

} // namespace

MediaUploader::MediaUploader(std::shared_ptr<ApiClient> api, std::shared_ptr<MediaHttpClient> http, bool httpsOnly)
    : m_api(std::move(api)), m_http(std::move(http)), m_httpsOnly(httpsOnly) {}

QCoro::Task<QString> MediaUploader::uploadFile(UploadSource source, CancelToken cancelToken, UploadProgress onProgress) {
    // Returns the task of a free function instead of awaiting it, so no coroutine frame keeps a
    // pointer to this uploader.
    return uploadPreparedFile(m_api, m_http, m_httpsOnly, std::move(source), std::move(cancelToken), std::move(onProgress));
}

QCoro::Task<QString> MediaUploader::uploadJpegBytes(QByteArray jpeg, qint64 width, qint64 height, CancelToken cancelToken) {
    // Built before jpeg is moved into the upload body, since its size has to be read first.
    const QJsonObject body{{u"kind"_s, u"IMAGE"_s}, {u"mime"_s, u"image/jpeg"_s}, {u"size"_s, jpeg.size()},
                           {u"width"_s, width}, {u"height"_s, height}};
    return upload(body, UploadBody::ofBytes(std::move(jpeg)), std::move(cancelToken));
}

QCoro::Task<QString> MediaUploader::upload(QJsonObject body, UploadBody data, CancelToken cancelToken, UploadProgress onProgress) {
    return uploadThreeSteps(m_api, m_http, m_httpsOnly, std::move(body), std::move(data), std::move(cancelToken),
                            std::move(onProgress));
}

// The extern declaration in the header gives this const external linkage; without it the name
// would be local to this file and other users would not link.
const Provider<std::shared_ptr<MediaUploader>> mediaUploaderProvider{
    [](Ref& ref) {
        return std::make_shared<MediaUploader>(ref.watch(apiClientProvider), ref.watch(mediaHttpClientProvider),
                                               build::kReleaseBuild);
    },
    "mediaUploaderProvider"};

} // namespace ravolin
