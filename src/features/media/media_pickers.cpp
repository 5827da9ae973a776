/*
 * Turns the files chosen in a FileDialog into chat attachments, post photos or a cropped JPEG. The
 * image picks all go through pickImageFilePaths, and each picker then filters, limits or crops the
 * paths it returns. An empty path list is how a cancelled dialog shows, and it becomes an empty
 * list or none. Cropping is the one step here that reads file contents, so it runs on a worker.
 */
#include "features/media/media_pickers.h"

#include "core/async/worker_pool.h"
#include "features/media/image_reencode.h"
#include "features/media/photo_unreadable.h"

#include <QFile>
#include <QFileInfo>

namespace ravolin {

using namespace Qt::StringLiterals;

bool hasVideoExtension(const QString& path) {
    static const QStringList videoSuffixes{u".mp4"_s, u".mov"_s, u".m4v"_s, u".3gp"_s, u".mkv"_s, u".webm"_s, u".avi"_s};
    const QString lower = path.toLower();
    // Compares only the end of the lowered name, so "Clip.MOV" matches and a video without a
    // listed suffix does not.
    return std::any_of(videoSuffixes.begin(), videoSuffixes.end(), [&](const QString& suffix) { return lower.endsWith(suffix); });
}

QCoro::Task<QStringList> pickImageFilePaths(std::shared_ptr<FileDialog> dialog) {
    co_return co_await dialog->openFiles(OpenFilesRequest{.imagesOnly = true, .multiple = true});
}

QCoro::Task<std::optional<QString>> firstImageFilePath(std::shared_ptr<FileDialog> dialog) {
    const QStringList paths = co_await pickImageFilePaths(std::move(dialog));
    if (paths.isEmpty()) {
        co_return std::nullopt;
    }
    co_return paths.first();
}

QCoro::Task<QList<PickedMedia>> DesktopChatMediaPicker::pickGalleryMedia(int limit) {
    const QStringList paths = co_await pickImageFilePaths(m_dialog);
    QList<PickedMedia> picked;
    for (const QString& path : paths) {
        // Checked before each append, so a limit of zero or less gives an empty list. Skipped
        // videos do not count: with limit 2, a.jpg, b.mp4, c.png and d.png give a.jpg and c.png.
        if (picked.size() >= limit) {
            break;
        }
        if (!hasVideoExtension(path)) {
            picked << PickedPhoto{path};
        }
    }
    co_return picked;
}

QCoro::Task<std::optional<PickedMedia>> DesktopChatMediaPicker::takePhoto() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<PickedMedia>> DesktopChatMediaPicker::recordVideo() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<PickedFile>> DesktopChatMediaPicker::pickFile() {
    const QStringList paths = co_await m_dialog->openFiles(OpenFilesRequest{.imagesOnly = false, .multiple = false});
    if (paths.isEmpty()) {
        co_return std::nullopt;
    }
    co_return PickedFile{paths.first(), QFileInfo(paths.first()).fileName()};
}

QCoro::Task<std::optional<QString>> DesktopPostPhotoPicker::takePhoto() {
    co_return std::nullopt;
}

QCoro::Task<QStringList> DesktopPostPhotoPicker::pickPhotos(int limit) {
    const QStringList paths = co_await pickImageFilePaths(m_dialog);
    // mid takes a length of -1 as everything to the end, so a negative limit is raised to 0.
    co_return paths.mid(0, std::max(limit, 0));
}

QCoro::Task<std::optional<JpegImage>> DesktopPhotoCropPicker::pickAndCrop(QString title) {
    const std::optional<QString> path = co_await firstImageFilePath(m_dialog);
    if (!path) {
        co_return std::nullopt;
    }
    const std::optional<QByteArray> cropped = co_await runOnWorker([path = *path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return cropAvatarSquare(file.readAll());
    });
    // Reached both when the file does not open and when the crop gives nothing; a cancelled dialog
    // has already returned none.
    if (!cropped) {
        throw ImageUnreadable(u"photo does not decode"_s);
    }
    co_return JpegImage::fromBytes(*cropped);
}

} // namespace ravolin
