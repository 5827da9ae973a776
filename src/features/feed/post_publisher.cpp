/*
 * Uploads the photos and videos of a composed post, then creates the post from the media ids
 * gathered. PostPublisher::publish collects the services and passes them to a coroutine that takes
 * the items one at a time, in order, skipping those already uploaded. The items are shared with
 * the caller and carry the ids from one attempt to the next. Listing and deleting the composer's
 * video files is left to separate helpers, which publishing does not call.
 */
#include "features/feed/post_publisher.h"

#include "core/state/provider_container.h"
#include "features/chat/data/outbox_files.h"
#include "features/feed/posts_api.h"
#include "features/media/image_compress_service.h"
#include "features/media/media_uploader.h"
#include "features/media/temporary_files.h"

namespace ravolin {

namespace {

// Shared ownership keeps the services alive for as long as a publish runs, whatever happens to the
// publisher or the container meanwhile.
struct PublishParts {
    std::shared_ptr<ImageCompressService> images;
    std::shared_ptr<MediaUploader> uploader;
    std::shared_ptr<PostsApi> posts;
};

// If the thumbnail's upload fails, the first id is lost with this call and the item stays
// untouched, so the next attempt does both uploads again.
QCoro::Task<> uploadPhoto(PublishParts parts, std::shared_ptr<ComposeItem> item, CancelToken cancelToken) {
    const CompressedPhoto photo = co_await parts.images->compressWithThumbnail(item->imagePath);
    const QString imageId =
        co_await parts.uploader->uploadJpegBytes(photo.main.bytes(), photo.main.width(), photo.main.height(), cancelToken);
    const QString thumbId = co_await parts.uploader->uploadJpegBytes(photo.thumbnail.bytes(), photo.thumbnail.width(),
                                                                    photo.thumbnail.height(), cancelToken);
    // Both or neither: a photo is compressed again for every attempt.
    item->imageId = imageId;
    item->thumbId = thumbId;
}

// Needs item->video to be set. If the thumbnail went through and the video failed, the next
// attempt finds thumbId and sends only the video.
QCoro::Task<> uploadVideo(PublishParts parts, std::shared_ptr<ComposeItem> item, CancelToken cancelToken, UploadProgress onProgress) {
    const PreparedAttachment video = *item->video;
    // Each id is kept as soon as its upload went: a retry sends only what is missing.
    if (!item->thumbId) {
        item->thumbId = co_await parts.uploader->uploadFile(thumbnailUploadSource(video), cancelToken);
    }
    if (!item->imageId) {
        item->imageId = co_await parts.uploader->uploadFile(fileUploadSource(video), cancelToken, onProgress);
    }
}

QCoro::Task<Post> publishWith(PublishParts parts, CancelToken cancelToken, ComposeItems items, PostPublisher::OnStep onStep,
                              UploadProgress onProgress, QString rawText, PostVisibility visibility) {
    const int total = int(items.size());
    // Items finished by an earlier attempt count from the start: with one of three uploaded,
    // onStep hears 1, 2 and 3 of 3. If only the create call failed before, it hears 3 of 3 and the
    // loop uploads nothing.
    int done = int(std::count_if(items.cbegin(), items.cend(), [](const auto& item) { return item->isUploaded(); }));
    onStep(done, total);
    for (const std::shared_ptr<ComposeItem>& item : items) {
        if (item->isUploaded()) {
            continue;
        }
        if (item->video) {
            co_await uploadVideo(parts, item, cancelToken, onProgress);
        } else {
            co_await uploadPhoto(parts, item, cancelToken);
        }
        onStep(++done, total);
    }
    const QString text = rawText.trimmed();
    QList<PostMediaIds> media;
    for (const std::shared_ptr<ComposeItem>& item : items) {
        // Both ids are present here: each item was either uploaded before or has just come through
        // an upload that sets both. An item added during the waits would break this.
        media.append(PostMediaIds{*item->imageId, *item->thumbId});
    }
    co_return co_await parts.posts->createPost(cancelToken, media, text.isEmpty() ? std::nullopt : std::optional<QString>(text),
                                               visibility);
}

} // namespace

std::shared_ptr<ComposeItem> ComposeItem::photo(QString path) {
    auto item = std::make_shared<ComposeItem>();
    item->imagePath = std::move(path);
    return item;
}

std::shared_ptr<ComposeItem> ComposeItem::prepared(PreparedAttachment video) {
    auto item = std::make_shared<ComposeItem>();
    // Must come before the move below, which empties the video's paths. Without a thumbnail the
    // picture path is empty.
    item->imagePath = video.thumbPath.value_or(QString());
    item->video = std::move(video);
    return item;
}

// Not a coroutine itself: the services are read during the call, and the task returned no longer
// touches this object. A QCoro task starts at once, so onStep can be called before publish
// returns.
QCoro::Task<Post> PostPublisher::publish(CancelToken cancelToken, ComposeItems items, OnStep onStep, UploadProgress onProgress,
                                         QString rawText, PostVisibility visibility) const {
    PublishParts parts{m_container.read(imageCompressServiceProvider), m_container.read(mediaUploaderProvider),
                       m_container.read(postsApiProvider)};
    return publishWith(std::move(parts), std::move(cancelToken), std::move(items), std::move(onStep), std::move(onProgress),
                       std::move(rawText), visibility);
}

QStringList composeItemFiles(const ComposeItems& items) {
    QStringList paths;
    for (const std::shared_ptr<ComposeItem>& item : items) {
        if (item->video) {
            paths << item->video->path;
            if (item->video->thumbPath) {
                paths << *item->video->thumbPath;
            }
        }
    }
    return paths;
}

// The files go one after another. A video still to be uploaded needs its file, so call this only
// when no further publish of these items will follow.
QCoro::Task<> deleteComposeItemFiles(ComposeItems items) {
    for (const QString& path : composeItemFiles(items)) {
        co_await deleteFileIfExists(path);
    }
}

} // namespace ravolin
