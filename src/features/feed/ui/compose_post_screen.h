#pragma once

#include "core/state/consumer_widget.h"
#include "features/feed/post.h"
#include "features/feed/post_publisher.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace ravolin {

class DraftTiles;
class FormErrorText;
class ProfileAvatar;
class RvIconButton;
class SegmentedChoice;
class SubmitGuard;
class ThemedText;

// How far a running publish is: items finished of all, and the bytes of the upload
// running now. Shared with the publish's callbacks, which may outlive the screen; the
// screen follows it through changed().
class PublishProgress final : public QObject {
    Q_OBJECT
public:
    // The byte fraction redraws only when it moved by this much.
    static constexpr double kRedrawStep = 0.01;

    struct Step {
        int done = 0;
        int total = 0;
    };

    const std::optional<Step>& step() const { return m_step; }
    double uploadFraction() const { return m_fraction; }
    // What the bar shows: none while it runs without a value.
    std::optional<double> barValue() const;

    void setStep(int done, int total);
    void setBytes(qint64 sent, qint64 total);
    void clear();

signals:
    void changed();

private:
    std::optional<Step> m_step;
    double m_fraction = 0;
};

// "/home/feed/compose": a text, up to ten photos and videos, and the audience of a new
// post. Post uploads what each item still lacks and creates the post, which then heads
// the lists that show it; after a failure the items keep what was uploaded, so the next
// Post goes on from there. A video (on a device that records them) is prepared before it
// joins and counts against the ten meanwhile. Closing the screen cancels a publish that
// runs and deletes the prepared videos; what was written is not kept.
class ComposePostScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    // Photos and videos of one post, those being prepared counted.
    static constexpr int kMaxItems = 10;
    // The longest text, in code points after trimming.
    static constexpr int kMaxText = 2000;
    // The cancel token of the screen's requests.
    static inline const QString kCancelKey = QStringLiteral("compose");

    explicit ComposePostScreen(QWidget* parent);
    ~ComposePostScreen() override;

    const ComposeItems& items() const { return m_items; }
    int preparingVideos() const { return m_preparingVideos; }
    PostVisibility visibility() const { return m_visibility; }
    bool canPublish() const;
    const PublishProgress& progress() const { return *m_progress; }

    QCoro::Task<> pickPhotos();
    QCoro::Task<> takePhoto();
    QCoro::Task<> addVideo();
    void removeItem(int index);
    QCoro::Task<> publish();

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    // Adds the photos pick gives, as many as there is room for when they come.
    QCoro::Task<> addPhotos(std::function<QCoro::Task<QStringList>()> chooser);
    int freePlaces() const;
    QString statusText() const;

    ComposeItems m_items;
    PostVisibility m_visibility = PostVisibility::friends;
    int m_preparingVideos = 0;
    std::shared_ptr<PublishProgress> m_progress = std::make_shared<PublishProgress>();

    RvIconButton* m_back;
    ThemedText* m_title;
    QPushButton* m_publish;
    QProgressBar* m_bar;
    ThemedText* m_status;
    ProfileAvatar* m_avatar;
    QPlainTextEdit* m_text;
    ThemedText* m_counter;
    SegmentedChoice* m_audience;
    QPushButton* m_addPhotos;
    QPushButton* m_takePhoto;
    QPushButton* m_addVideo;
    ThemedText* m_itemCount;
    FormErrorText* m_error;
    DraftTiles* m_tiles;
    SubmitGuard* m_guard;
};

} // namespace ravolin
