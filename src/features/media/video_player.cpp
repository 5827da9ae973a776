#include "features/media/video_player.h"

#include "core/async/lifetime.h"
#include "features/media/media_library_made.h"
#include "features/media/video/media/video_media_entry.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

// Resolved only where the media library is linked into the program; null in the app
// library, which opens the media library instead.
#pragma weak ravolin_video_media_factory

namespace ravolin {

namespace {

QCoro::Task<VideoPlayerFactory> libraryPlayers() {
    return madeByMediaLibrary<VideoUnplayable>(ravolin_video_media_factory, "ravolin_video_media_factory");
}

// Stands for the library's player until the first opening has loaded the library; the
// picture view it hands out holds the library player's own once that is made.
class LazyVideoPlayer final : public VideoPlayer {
public:
    explicit LazyVideoPlayer(QUrl url) : m_url(std::move(url)) {}

    ~LazyVideoPlayer() override {
        // The inner player's picture lies in the holder: it goes first.
        m_inner.reset();
        delete m_holder;
    }

    QCoro::Task<> initialize() override {
        if (!m_inner) {
            const VideoPlayerFactory players = co_await m_lifetime.guard(libraryPlayers());
            if (!m_inner) {
                m_inner = players(m_url);
                connect(m_inner.get(), &VideoPlayer::changed, this, &VideoPlayer::changed);
                if (m_holder) {
                    m_holder->layout()->addWidget(m_inner->pictureView(m_holder));
                }
            }
        }
        co_await m_lifetime.guard(m_inner->initialize());
    }

    bool isInitialized() const override { return m_inner && m_inner->isInitialized(); }
    bool isPlaying() const override { return m_inner && m_inner->isPlaying(); }
    QString errorDescription() const override { return m_inner ? m_inner->errorDescription() : QString(); }
    QSize videoSize() const override { return m_inner ? m_inner->videoSize() : QSize(); }
    qint64 positionMs() const override { return m_inner ? m_inner->positionMs() : 0; }
    qint64 durationMs() const override { return m_inner ? m_inner->durationMs() : 0; }
    // Until the video is opened there is nothing to play.
    void play() override {
        if (m_inner) {
            m_inner->play();
        }
    }
    void pause() override {
        if (m_inner) {
            m_inner->pause();
        }
    }
    void seek(qint64 positionMs) override {
        if (m_inner) {
            m_inner->seek(positionMs);
        }
    }

    QWidget* pictureView(QWidget* parent) override {
        if (!m_holder) {
            m_holder = new QWidget(parent);
            m_holder->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* fill = new QVBoxLayout(m_holder);
            fill->setContentsMargins(0, 0, 0, 0);
            if (m_inner) {
                fill->addWidget(m_inner->pictureView(m_holder));
            }
        }
        return m_holder;
    }

private:
    QUrl m_url;
    std::unique_ptr<VideoPlayer> m_inner;
    // Owned by the view it was made for; removed with the player.
    QPointer<QWidget> m_holder;
    Lifetime m_lifetime;
};

} // namespace

std::unique_ptr<VideoPlayer> defaultVideoPlayer(const QUrl& url) {
    return std::make_unique<LazyVideoPlayer>(url);
}

} // namespace ravolin
