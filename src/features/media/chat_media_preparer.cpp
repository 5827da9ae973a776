/*
 * Turns a picked photo, video or file into a PreparedAttachment whose files lie in the target
 * folder. prepareIn picks the path by kind, turns unexpected failures into refusals and removes
 * the picker's temporary copy; the kind-specific coroutines do the work. Videos pass through the
 * compressor's job line and keep their intermediate files in a shared scratch list, emptied from
 * disk whether the job succeeds or fails. The public methods hand copies of the parts to these
 * free coroutines.
 */
#include "features/media/chat_media_preparer.h"

#include "core/async/worker_pool.h"
#include "core/util/contained_path.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "features/media/file_names.h"
#include "features/media/mp4_boxes.h"
#include "features/media/private_files.h"
#include "features/media/temporary_files.h"

#include <QFileInfo>
#include <QUuid>
#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;
using Parts = ChatMediaPreparer::Parts;

namespace {

// The name a prepared file of a picked file gets: a fresh random one, with no extension.
QString freshName(QLatin1StringView extension = {}) {
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + extension;
}

// The length of the file at path; a missing file fails.
QCoro::Task<qint64> fileLength(QString path) {
    co_return co_await runOnWorker([path] {
        const QFileInfo info(path);
        // QFileInfo::size gives 0 for a missing file, so without this check a missing file would
        // look like an empty one.
        if (!info.isFile()) {
            throw FileSystemError(u"no file to prepare"_s);
        }
        return info.size();
    });
}

// Makes the folder on each write, so callers need not create it first. Photos use this twice, for
// picture and thumbnail, and finishVideo uses it for the video's thumbnail.
QCoro::Task<QString> writeJpegIn(Parts parts, QByteArray bytes) {
    const QString folder = co_await parts.targetFolder();
    const QString path = childPath(folder, freshName(".jpg"_L1));
    co_await runOnWorker([folder, path, bytes = std::move(bytes)] {
        makePrivateFolder(folder);
        writeNewPrivateFile(path, bytes);
    });
    co_return path;
}

QCoro::Task<PreparedAttachment> preparePhotoIn(Parts parts, QString path) {
    const CompressedPhoto photo = co_await parts.images->compressWithThumbnail(path);
    PreparedAttachment file;
    file.kind = ChatMediaKind::image;
    file.path = co_await writeJpegIn(parts, photo.main.bytes());
    // A small photo is its own thumbnail, still written as a file of its own.
    file.thumbPath = co_await writeJpegIn(parts, photo.thumbnail.bytes());
    file.mime = u"image/jpeg"_s;
    // Size and dimensions describe the re-encoded JPEG that is sent, not the photo that was
    // picked.
    file.size = photo.main.bytes().size();
    file.width = photo.main.width();
    file.height = photo.main.height();
    file.thumbSize = photo.thumbnail.bytes().size();
    file.thumbWidth = photo.thumbnail.width();
    file.thumbHeight = photo.thumbnail.height();
    co_return file;
}

// Swallows the reset's own error because videoJob still has the compression failure to report, and
// a second exception would take its place.
QCoro::Task<> resetVideoCompressorOf(std::shared_ptr<VideoCompressService> videos) {
    try {
        co_await videos->reset();
    } catch (...) {
        logFailure(u"video compressor not reset"_s, std::current_exception());
    }
}

// Steps of a video once it is compressed; every file they make goes into scratch
// (deleted by the caller), except the prepared copy itself, which they delete when a
// later step fails.
QCoro::Task<PreparedAttachment> finishVideo(Parts parts, VideoInfo compressed, std::shared_ptr<QStringList> scratch) {
    const qint64 compressedSize = co_await fileLength(compressed.path);
    // The limit applies to the compressed file, so a larger original may still pass. Exactly
    // 52,428,800 bytes is accepted; one byte more is refused, before any thumbnail or copy is
    // made.
    if (compressedSize > ChatMediaPreparer::kMaxVideoBytes) {
        throw AttachmentRefused(AttachmentProblem::videoTooBig);
    }
    const std::optional<QString> frame = co_await parts.videos->thumbnail(compressed.path);
    if (!frame) {
        throw AttachmentRefused(AttachmentProblem::videoNotSendable);
    }
    // Listed before the frame is used, so videoJob deletes it even when making the thumbnail
    // throws.
    scratch->append(*frame);
    const JpegImage thumb = (co_await parts.images->compressWithThumbnail(*frame)).thumbnail;

    const QString folder = co_await parts.targetFolder();
    const QString copy = childPath(folder, freshName(".mp4"_L1));
    PreparedAttachment file;
    std::exception_ptr failure;
    try {
        // Metadata is stripped from the copy, not from the compressor's output, and the size is
        // read afterwards because stripping may change it. file.size can therefore differ from
        // compressedSize.
        file.size = co_await runOnWorker([folder, source = compressed.path, copy, compressedSize] {
            makePrivateFolder(folder);
            copyToNewPrivateFile(source, copy, compressedSize);
            stripMp4Metadata(copy);
            return QFileInfo(copy).size();
        });
        file.thumbPath = co_await writeJpegIn(parts, thumb.bytes());
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached with a failure when copying, stripping or writing the thumbnail failed. The copy is
    // not in scratch, so it has to be deleted here.
    if (failure) {
        co_await deleteTemporaryFiles({copy});
        std::rethrow_exception(failure);
    }
    file.kind = ChatMediaKind::video;
    file.path = copy;
    file.mime = u"video/mp4"_s;
    file.width = compressed.width;
    file.height = compressed.height;
    // The compressed video's length may differ a little from the checked original, so it is held
    // within 1 to 180,000 ms: 0 becomes 1 and 180,020 becomes 180,000.
    file.durationMs = std::clamp<qint64>(compressed.durationMs, 1, ChatMediaPreparer::kMaxVideoDurationMs);
    file.thumbSize = thumb.bytes().size();
    file.thumbWidth = thumb.width();
    file.thumbHeight = thumb.height();
    co_return file;
}

QCoro::Task<PreparedAttachment> videoJob(Parts parts, QString path) {
    const std::optional<VideoInfo> info = co_await parts.videos->info(path);
    if (!info) {
        throw AttachmentRefused(AttachmentProblem::videoNotSendable);
    }
    // Checked on the original, so a video that is too long is refused before compression is spent
    // on it. Exactly 180,000 ms passes.
    if (info->durationMs > ChatMediaPreparer::kMaxVideoDurationMs) {
        throw AttachmentRefused(AttachmentProblem::videoTooLong);
    }
    std::optional<VideoInfo> compressed;
    std::exception_ptr failure;
    try {
        compressed = co_await parts.videos->compress(path);
    } catch (...) {
        failure = std::current_exception();
    }
    // An exception and an empty result both reset the compressor, and the reset is awaited inside
    // the job, before the job ends. The exception then goes on unchanged, while an empty result
    // becomes a refusal.
    if (failure || !compressed) {
        co_await resetVideoCompressorOf(parts.videos);
        if (failure) {
            std::rethrow_exception(failure);
        }
        throw AttachmentRefused(AttachmentProblem::videoNotSendable);
    }
    // Starts with the compressed file; finishVideo adds the frame through the same shared list, so
    // the deletion below sees both.
    const auto scratch = std::make_shared<QStringList>(QStringList{compressed->path});
    PreparedAttachment file;
    try {
        file = co_await finishVideo(parts, *compressed, scratch);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await deleteTemporaryFiles(*scratch);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return file;
}

// The lambda only calls videoJob, which takes its arguments by value, so the running coroutine
// does not depend on the lambda's captures.
QCoro::Task<PreparedAttachment> prepareVideoIn(Parts parts, QString path) {
    return parts.videos->jobLine().run<PreparedAttachment>([parts, path] { return videoJob(parts, path); });
}

QCoro::Task<PreparedAttachment> prepareFileIn(Parts parts, PickedFile item) {
    // Checked before anything is read.
    if (isRefusedFileName(item.name)) {
        throw AttachmentRefused(AttachmentProblem::fileNotAllowed);
    }
    // The cleaned name goes into the attachment and decides its MIME type. The copy on disk gets a
    // random name instead, so the user's name does not shape the path.
    const QString name = sanitizeFileName(item.name).value_or(u"file"_s);
    const qint64 size = co_await fileLength(item.path);
    // Accepts 1 to 26,214,400 bytes, both included; an empty file is refused as unreadable.
    if (size > ChatMediaPreparer::kMaxFileBytes) {
        throw AttachmentRefused(AttachmentProblem::fileTooBig);
    }
    if (size < 1) {
        throw AttachmentRefused(AttachmentProblem::unreadable);
    }
    const QString folder = co_await parts.targetFolder();
    const QString copy = childPath(folder, freshName());
    co_await runOnWorker([folder, source = item.path, copy, size] {
        makePrivateFolder(folder);
        copyToNewPrivateFile(source, copy, size);
    });
    PreparedAttachment file;
    file.kind = ChatMediaKind::file;
    file.path = copy;
    file.mime = mimeTypeForFileName(name);
    file.size = size;
    file.name = name;
    co_return file;
}

// Whether path is a copy in the app's own temporary folder; in doubt, it is not.
QCoro::Task<bool> isTemporaryCopy(FolderGetter temporaryFolder, QString path) {
    // A wrong yes would delete the user's own file, while a wrong no only leaves a temporary copy
    // behind, so errors answer false.
    try {
        const QString temporary = co_await temporaryFolder();
        co_return co_await runOnWorker([temporary, path] { return resolveInside(temporary, path).has_value(); });
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<PreparedAttachment> prepareIn(Parts parts, PickedMedia item) {
    const bool video = std::holds_alternative<PickedVideo>(item);
    const QString path = std::visit([](const auto& picked) { return picked.path; }, item);
    PreparedAttachment file;
    std::exception_ptr failure;
    try {
        if (const auto* photo = std::get_if<PickedPhoto>(&item)) {
            file = co_await preparePhotoIn(parts, photo->path);
        } else if (video) {
            file = co_await prepareVideoIn(parts, path);
        } else {
            file = co_await prepareFileIn(parts, std::get<PickedFile>(item));
        }
    } catch (const AttachmentRefused&) {
        failure = std::current_exception();
    } catch (...) {
        logFailure(u"chat media not prepared"_s, std::current_exception());
        failure = std::make_exception_ptr(AttachmentRefused(video ? AttachmentProblem::videoNotSendable : AttachmentProblem::unreadable));
    }
    // Comes after preparation because that step reads the file, and before the rethrow so that a
    // refused item's temporary copy is removed too.
    if (co_await isTemporaryCopy(parts.temporaryFolder, path)) {
        co_await deleteTemporaryFiles({path});
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return file;
}

} // namespace

QString toString(AttachmentProblem problem) {
    // Without a default label, compilers can warn when a new problem has no case here.
    switch (problem) {
    case AttachmentProblem::videoTooLong: return u"AttachmentProblem.videoTooLong"_s;
    case AttachmentProblem::videoTooBig: return u"AttachmentProblem.videoTooBig"_s;
    case AttachmentProblem::videoNotSendable: return u"AttachmentProblem.videoNotSendable"_s;
    case AttachmentProblem::fileTooBig: return u"AttachmentProblem.fileTooBig"_s;
    case AttachmentProblem::fileNotAllowed: return u"AttachmentProblem.fileNotAllowed"_s;
    case AttachmentProblem::unreadable: break;
    }
    return u"AttachmentProblem.unreadable"_s;
}

// The ravolin:: qualifier is needed because the member toString hides the free function inside
// this class.
AttachmentRefused::AttachmentRefused(AttachmentProblem problem) : Error(ravolin::toString(problem)), m_problem(problem) {}

QString AttachmentRefused::toString() const {
    return typeName() + u'(' + ravolin::toString(m_problem) + u')';
}

ChatMediaPreparer::ChatMediaPreparer(std::shared_ptr<ImageCompressService> images, std::shared_ptr<VideoCompressService> videos,
                                     FolderGetter targetFolder, FolderGetter temporaryFolder)
    : m_parts{std::move(images), std::move(videos), std::move(targetFolder), std::move(temporaryFolder)} {}

QCoro::Task<PreparedAttachment> ChatMediaPreparer::prepare(PickedMedia item) const {
    return prepareIn(m_parts, std::move(item));
}

// Bypasses prepareIn, as do prepareVideo and prepareFile: failures keep their own type, and a
// picker's temporary copy stays on disk.
QCoro::Task<PreparedAttachment> ChatMediaPreparer::preparePhoto(QString path) const {
    return preparePhotoIn(m_parts, std::move(path));
}

QCoro::Task<PreparedAttachment> ChatMediaPreparer::prepareVideo(QString path) const {
    return prepareVideoIn(m_parts, std::move(path));
}

QCoro::Task<PreparedAttachment> ChatMediaPreparer::prepareFile(PickedFile item) const {
    return prepareFileIn(m_parts, std::move(item));
}

QCoro::Task<QString> ChatMediaPreparer::writeJpeg(QByteArray bytes) const {
    return writeJpegIn(m_parts, std::move(bytes));
}

// Does not queue in the job line, so it can reach a compression that is still running there.
QCoro::Task<> ChatMediaPreparer::resetVideoCompressor() const {
    return resetVideoCompressorOf(m_parts.videos);
}

} // namespace ravolin
