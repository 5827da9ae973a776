#pragma once

#include "core/settings/settings_providers.h"
#include "core/state/provider.h"
#include "core/util/error.h"
#include "features/chat/records/prepared_attachment.h"
#include "features/media/image_compress_service.h"
#include "features/media/media_folders.h"
#include "features/media/video_compress_service.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <variant>

namespace ravolin {

// What the pickers hand over: a photo, a video, or a file with the name the user saw.
struct PickedPhoto {
    QString path;
};
struct PickedVideo {
    QString path;
};
struct PickedFile {
    QString path;
    QString name;
};
using PickedMedia = std::variant<PickedPhoto, PickedVideo, PickedFile>;

// Why a picked item cannot be sent; the screens turn it into a text.
enum class AttachmentProblem { videoTooLong, videoTooBig, videoNotSendable, fileTooBig, fileNotAllowed, unreadable };

// "AttachmentProblem." + the value's name.
QString toString(AttachmentProblem problem);

class AttachmentRefused : public Error {
public:
    explicit AttachmentRefused(AttachmentProblem problem);
    QString typeName() const override { return QStringLiteral("AttachmentRefused"); }
    AttachmentProblem problem() const { return m_problem; }
    // "AttachmentRefused(" + the problem's text form + ")"
    QString toString() const;

private:
    AttachmentProblem m_problem;
};

// Turns picked photos, videos and files into attachments ready to send: photos are
// re-encoded as JPEG with a thumbnail, videos compressed, stripped of metadata and given
// a thumbnail, files checked and copied. Every result lies in the target folder under a
// fresh name, so the send queue owns its files and the user's own are only read. A copy
// that the app's own picker made is deleted once it has been prepared.
//
// An immutable value: its operations work on copies of its parts, so it may go while
// they run.
class ChatMediaPreparer {
public:
    // The longest video, in milliseconds, and the largest compressed video, in bytes.
    static constexpr qint64 kMaxVideoDurationMs = 180'000;
    static constexpr qint64 kMaxVideoBytes = 52'428'800;
    // The largest file, in bytes.
    static constexpr qint64 kMaxFileBytes = 26'214'400;

    // targetFolder answers the folder the prepared files go to; temporaryFolder the
    // folder of the pickers' own copies.
    ChatMediaPreparer(std::shared_ptr<ImageCompressService> images, std::shared_ptr<VideoCompressService> videos,
                      FolderGetter targetFolder, FolderGetter temporaryFolder);

    // The attachment made of item; fails with AttachmentRefused only. A failure other
    // than a refusal is logged as "chat media not prepared (" + its type + ")" and becomes
    // the refusal videoNotSendable for a video and unreadable otherwise.
    QCoro::Task<PreparedAttachment> prepare(PickedMedia item) const;

    QCoro::Task<PreparedAttachment> preparePhoto(QString path) const;
    // Runs the video job in the compressor's job line.
    QCoro::Task<PreparedAttachment> prepareVideo(QString path) const;
    QCoro::Task<PreparedAttachment> prepareFile(PickedFile item) const;
    // bytes in a new file of the target folder; answers its path.
    QCoro::Task<QString> writeJpeg(QByteArray bytes) const;
    // Cancels the running compression; a failure is only logged.
    QCoro::Task<> resetVideoCompressor() const;

    struct Parts {
        std::shared_ptr<ImageCompressService> images;
        std::shared_ptr<VideoCompressService> videos;
        FolderGetter targetFolder;
        FolderGetter temporaryFolder;
    };

private:
    Parts m_parts;
};

// The chat room's preparer: its files go to the chat outbox.
inline const Provider<std::shared_ptr<ChatMediaPreparer>> chatMediaPreparerProvider{
    [](Ref& ref) {
        return std::make_shared<ChatMediaPreparer>(ref.read(imageCompressServiceProvider), ref.read(videoCompressServiceProvider),
                                                   ref.read(outboxDirectoryProvider), ref.read(privateTemporaryFolderProvider));
    },
    "chatMediaPreparerProvider"};

} // namespace ravolin
