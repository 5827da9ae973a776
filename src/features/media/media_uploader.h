#pragma once

#include "core/async/cancel_token.h"
#include "core/net/api_client.h"
#include "core/state/provider.h"
#include "features/media/media_http_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <chrono>
#include <memory>
#include <optional>

namespace ravolin {

// A prepared file to upload, as the API is told of it. The path is never sent.
struct UploadSource {
    // "IMAGE", "VIDEO", "AUDIO" or "FILE".
    QString kind;
    QString path;
    QString mime;
    // The length the file had when it was prepared.
    qint64 size = 0;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    std::optional<QString> name;
    // A voice message's 64 levels.
    std::optional<QByteArray> waveform;

    // The body of POST /v1/media: kind, mime and size, then the optional fields that are
    // present; the waveform as Base64 of its bytes.
    QJsonObject toJson() const;
    bool operator==(const UploadSource&) const = default;
};

// Whether the file still has its recorded length and opens; false on any file-system
// failure. Disk work: callers on the UI thread run it on the worker pool.
bool preparedFileUnchanged(const UploadSource& source);

// The most the body of a storage upload may stall: 60 s, and a second more for every
// whole 64 KiB that its "Content-Length" header announces.
std::chrono::milliseconds uploadSendTimeout(const HttpHeaders& uploadHeaders);

// The three steps of every upload: the API is told of the file and answers a media id
// with a storage address and headers; the bytes go to that address; the API is told
// that the upload is complete. Retries nothing: its callers decide.
//
// Failures: ApiError of the two API calls; ApiError(unknown) after "media: unexpected
// response (" for an answer that does not read; ApiError(http, status, UPLOAD_FAILED)
// after "media: storage refused the upload (" for a refused PUT; ApiError(unknown,
// UPLOAD_FAILED) for a storage address that is not https where only https is allowed;
// ApiError of kind network, unknown or cancelled for other failures of the PUT;
// FileSystemError when the file is gone, changed or cannot be read.
class MediaUploader {
public:
    // httpsOnly: storage addresses must be https (release builds).
    MediaUploader(std::shared_ptr<ApiClient> api, std::shared_ptr<MediaHttpClient> http, bool httpsOnly);

    // Uploads a prepared file, checked unchanged first (nothing is sent otherwise).
    QCoro::Task<QString> uploadFile(UploadSource source, CancelToken cancelToken, UploadProgress onProgress = {});
    // Uploads a JPEG held in memory (an avatar, a group photo).
    QCoro::Task<QString> uploadJpegBytes(QByteArray jpeg, qint64 width, qint64 height, CancelToken cancelToken);
    // The three steps for any body.
    QCoro::Task<QString> upload(QJsonObject body, UploadBody data, CancelToken cancelToken, UploadProgress onProgress = {});

private:
    std::shared_ptr<ApiClient> m_api;
    std::shared_ptr<MediaHttpClient> m_http;
    bool m_httpsOnly;
};

// The app's uploader, on the API client and the media HTTP client; storage addresses
// must be https in release builds.
extern const Provider<std::shared_ptr<MediaUploader>> mediaUploaderProvider;

} // namespace ravolin
