#pragma once

#include "core/state/provider.h"
#include "features/media/chat_media_preparer.h"
#include "features/media/desktop_file_dialog.h"
#include "features/media/jpeg_image.h"
#include "platform/file_dialog.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>
#include <optional>

namespace ravolin {

// Whether path names a video by its extension (".mp4", ".mov", ".m4v", ".3gp", ".mkv",
// ".webm", ".avi", in any case).
bool hasVideoExtension(const QString& path);

// The local paths of the images the user chose in the open dialog, in order; empty when
// cancelled.
QCoro::Task<QStringList> pickImageFilePaths(std::shared_ptr<FileDialog> dialog);
// The first of them, or none.
QCoro::Task<std::optional<QString>> firstImageFilePath(std::shared_ptr<FileDialog> dialog);

// Picking a chat room's attachments. A cancelled pick gives none or an empty list.
class ChatMediaPicker {
public:
    virtual ~ChatMediaPicker() = default;
    // At most limit photos and videos.
    virtual QCoro::Task<QList<PickedMedia>> pickGalleryMedia(int limit) = 0;
    virtual QCoro::Task<std::optional<PickedMedia>> takePhoto() = 0;
    virtual QCoro::Task<std::optional<PickedMedia>> recordVideo() = 0;
    // One file of any type.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile() = 0;
};

// The desktop has no camera and no video preparation: its gallery pick is the image
// files of the open dialog, with videos left out.
class DesktopChatMediaPicker final : public ChatMediaPicker {
public:
    explicit DesktopChatMediaPicker(std::shared_ptr<FileDialog> dialog) : m_dialog(std::move(dialog)) {}

    QCoro::Task<QList<PickedMedia>> pickGalleryMedia(int limit) override;
    QCoro::Task<std::optional<PickedMedia>> takePhoto() override;
    QCoro::Task<std::optional<PickedMedia>> recordVideo() override;
    QCoro::Task<std::optional<PickedFile>> pickFile() override;

private:
    std::shared_ptr<FileDialog> m_dialog;
};

// Picking photos for a post.
class PostPhotoPicker {
public:
    virtual ~PostPhotoPicker() = default;
    virtual QCoro::Task<std::optional<QString>> takePhoto() = 0;
    virtual QCoro::Task<QStringList> pickPhotos(int limit) = 0;
};

class DesktopPostPhotoPicker final : public PostPhotoPicker {
public:
    explicit DesktopPostPhotoPicker(std::shared_ptr<FileDialog> dialog) : m_dialog(std::move(dialog)) {}

    QCoro::Task<std::optional<QString>> takePhoto() override;
    QCoro::Task<QStringList> pickPhotos(int limit) override;

private:
    std::shared_ptr<FileDialog> m_dialog;
};

// Picking and cropping a photo for an avatar or a group; none when cancelled.
class PhotoCropPicker {
public:
    virtual ~PhotoCropPicker() = default;
    virtual QCoro::Task<std::optional<JpegImage>> pickAndCrop(QString title) = 0;
};

// The desktop has no interactive cropper: the chosen photo's centre square, at most
// 1024 px a side, quality 85, without EXIF. Fails with ImageUnreadable when the photo
// does not decode. The chosen file is only read.
class DesktopPhotoCropPicker final : public PhotoCropPicker {
public:
    explicit DesktopPhotoCropPicker(std::shared_ptr<FileDialog> dialog) : m_dialog(std::move(dialog)) {}

    QCoro::Task<std::optional<JpegImage>> pickAndCrop(QString title) override;

private:
    std::shared_ptr<FileDialog> m_dialog;
};

inline const Provider<std::shared_ptr<ChatMediaPicker>> chatMediaPickerProvider{
    [](Ref& ref) -> std::shared_ptr<ChatMediaPicker> { return std::make_shared<DesktopChatMediaPicker>(ref.read(fileDialogProvider)); },
    "chatMediaPickerProvider"};

inline const Provider<std::shared_ptr<PostPhotoPicker>> postPhotoPickerProvider{
    [](Ref& ref) -> std::shared_ptr<PostPhotoPicker> { return std::make_shared<DesktopPostPhotoPicker>(ref.read(fileDialogProvider)); },
    "postPhotoPickerProvider"};

inline const Provider<std::shared_ptr<PhotoCropPicker>> photoCropPickerProvider{
    [](Ref& ref) -> std::shared_ptr<PhotoCropPicker> { return std::make_shared<DesktopPhotoCropPicker>(ref.read(fileDialogProvider)); },
    "photoCropPickerProvider"};

} // namespace ravolin
