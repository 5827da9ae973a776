#pragma once

#include "core/async/clock.h"
#include "server/router.h"

#include <QHash>
#include <QJsonObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace ravolin::testbackend {

class BackendDatabase;
class UsersArea;

// What the media endpoints and the storage do wrong on purpose.
struct MediaFaults {
    // The next storage uploads (count) are answered with this status and stored not.
    int failUploads = 0;
    int failStatus = 503;
};

// The three-step upload and the signed links of stored media:
//   POST /v1/media                {kind, mime, size, width?, height?, durationMs?, name?, waveform?}
//                                 -> {id, uploadUrl, uploadHeaders}
//   PUT  <uploadUrl>              on the storage's own port, with exactly uploadHeaders
//                                 (Content-Type, Content-Length and a one-time token)
//   POST /v1/media/:id/complete   -> 204 once the bytes are stored; 409 UPLOAD_INCOMPLETE before
//   GET  /media/:id?expires=&sig=  the stored bytes; 403 LINK_EXPIRED once expired or wrongly signed
//   POST /_control/media/faults    {failUploads?, failStatus?, linkLifetimeSec?}
// A finished upload as seeding puts it straight into the storage.
struct SeededMedia {
    // "IMAGE", "VIDEO", "AUDIO" or "FILE".
    QString kind;
    QString mime;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    std::optional<QString> name;
    // The base64 amplitudes of a voice message.
    std::optional<QString> waveform;
};

// Completed media can be attached to messages by their owner; the messages carry them
// with such links.
class MediaArea {
public:
    // Largest file the storage takes.
    static constexpr qint64 kMaxSize = 200LL * 1024 * 1024;

    MediaArea(BackendDatabase& database, UsersArea& users, Clock& clock, std::function<QUrl()> apiBase,
              std::function<QUrl()> storageBase);

    void addRoutes(Router& router);
    void addStorageRoutes(Router& router);

    // Stores a complete upload of the owner's without the three steps; answers its id.
    // Items that share bytes share one buffer.
    QString addSeeded(qint64 ownerId, const SeededMedia& media, const QByteArray& bytes);

    // Whether the user may attach the media: it is theirs and its upload is complete.
    bool isAttachable(const QString& mediaId, qint64 ownerId);
    // The attachment object of a message (the app's ChatMedia form) with fresh links.
    QJsonObject render(const QString& mediaId, const std::optional<QString>& thumbId);
    // {kind, name} of the media, for reply previews.
    QJsonObject reference(const QString& mediaId);

    MediaFaults& faults() { return m_faults; }
    // How long a link stays good; one hour unless a test says otherwise.
    void setLinkLifetime(std::chrono::seconds lifetime) { m_linkLifetime = lifetime; }
    // Uploads the storage received, oldest first: their headers and sizes.
    struct ReceivedUpload {
        QString mediaId;
        QList<std::pair<QByteArray, QByteArray>> headers;
        qint64 size = 0;
    };
    const QList<ReceivedUpload>& uploads() const { return m_uploads; }

private:
    BackendResponse create(const BackendRequest& request, qint64 userId);
    BackendResponse complete(const BackendRequest& request, qint64 userId);
    BackendResponse receiveUpload(const BackendRequest& request);
    BackendResponse download(const BackendRequest& request);
    QString signedLink(const QString& mediaId, const QDateTime& expires) const;
    static QByteArray signature(const QString& mediaId, qint64 expires);

    BackendDatabase& m_db;
    UsersArea& m_users;
    Clock& m_clock;
    std::function<QUrl()> m_apiBase;
    std::function<QUrl()> m_storageBase;
    MediaFaults m_faults;
    std::chrono::seconds m_linkLifetime{3600};
    QList<ReceivedUpload> m_uploads;
    // The bytes of every stored upload, by media id.
    QHash<QString, QByteArray> m_bytes;
};

} // namespace ravolin::testbackend
