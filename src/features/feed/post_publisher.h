#pragma once

#include "core/async/cancel_token.h"
#include "core/state/provider.h"
#include "features/chat/records/prepared_attachment.h"
#include "features/feed/post.h"
#include "features/media/media_http_client_bodies.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

class ProviderContainer;

// One photo or video of a post being written. Publishing writes the media id of every
// upload that succeeded into it, so that a publish after a failure goes on where the
// failed one stopped.
struct ComposeItem {
    // The prepared video (an MP4 and its thumbnail in the post videos folder); none for a
    // photo.
    std::optional<PreparedAttachment> video;
    // A photo's own file as picked (the user's: never deleted), or a video's thumbnail.
    QString imagePath;
    // The uploaded photo or video, and its preview.
    std::optional<QString> imageId;
    std::optional<QString> thumbId;

    bool isUploaded() const { return imageId && thumbId; }

    static std::shared_ptr<ComposeItem> photo(QString path);
    // The video with its thumbnail as the picture the composer shows.
    static std::shared_ptr<ComposeItem> prepared(PreparedAttachment video);
};

// The items of one composer, shared with its publish so that the ids survive a failure.
using ComposeItems = QList<std::shared_ptr<ComposeItem>>;

// Uploads a post's photos and videos and creates the post.
class PostPublisher {
public:
    // Items finished so far and items in all; told before the first and after each item.
    using OnStep = std::function<void(int done, int total)>;

    explicit PostPublisher(ProviderContainer& container) : m_container(container) {}

    // Uploads, in order, what each item still lacks: a photo is compressed and its image
    // and thumbnail uploaded, both ids kept only once both went; a video's thumbnail and
    // then the video (whose bytes onProgress follows) each keep their id at once. Then
    // creates the post with the text trimmed (none when nothing is left). Fails with
    // whatever the compression, an upload or the create call raised. The items must not
    // change while it runs.
    QCoro::Task<Post> publish(CancelToken cancelToken, ComposeItems items, OnStep onStep, UploadProgress onProgress,
                              QString rawText, PostVisibility visibility) const;

private:
    ProviderContainer& m_container;
};

inline const Provider<std::shared_ptr<PostPublisher>> postPublisherProvider{
    [](Ref& ref) { return std::make_shared<PostPublisher>(ref.container()); }, "postPublisherProvider"};

// The files of the items that are the app's own: prepared videos and their thumbnails
// (a photo's file is the user's).
QStringList composeItemFiles(const ComposeItems& items);
// Deletes those files that are there; never fails (a file that cannot be deleted is logged).
QCoro::Task<> deleteComposeItemFiles(ComposeItems items);

} // namespace ravolin
