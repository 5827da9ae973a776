/*
 * Wraps a QMediaPlayer that sends its frames to a QVideoSink, and merges the player's separate
 * signals into the one changed(). Readings are asked of Qt at each call; the only state kept here
 * is whether opening succeeded. initialize() loads the source and must finish before the video
 * counts as initialized, while pictureView() may be called before or after it, since the view just
 * listens to the sink.
 */
#include "features/media/video/media/qt_video_player.h"

#include "core/async/completer.h"
#include "core/util/error.h"

#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QTimer>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace ravolin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How long opening a video may take before it counts as failed: a slow link still
// shows its first frame well within it.
constexpr auto kOpenTimeout = 30s;

// Paints the newest frame of a sink, filling the widget.
class FrameView final : public QWidget {
public:
    FrameView(QVideoSink* sink, QWidget* parent) : QWidget(parent) {
        // Clicks pass through to the widget behind, which decides what a tap does.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // Converting once per frame keeps repaints cheap, as paintEvent may run several times
            // for the same frame.
            m_frame = frame.toImage();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_frame.isNull()) {
            // The image is stretched to the whole widget, so whoever sets the geometry has to keep
            // the aspect ratio.
            painter.drawImage(rect(), m_frame);
        }
    }

private:
    QImage m_frame;
};

} // namespace

QtVideoPlayer::QtVideoPlayer(QUrl url)
    : m_url(std::move(url)), m_player(std::make_unique<QMediaPlayer>()), m_sink(std::make_unique<QVideoSink>()) {
    m_player->setVideoSink(m_sink.get());
    connect(m_player.get(), &QMediaPlayer::playbackStateChanged, this, &VideoPlayer::changed);
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, &VideoPlayer::changed);
    connect(m_player.get(), &QMediaPlayer::positionChanged, this, &VideoPlayer::changed);
    connect(m_player.get(), &QMediaPlayer::durationChanged, this, &VideoPlayer::changed);
    connect(m_player.get(), &QMediaPlayer::metaDataChanged, this, &VideoPlayer::changed);
}

// Members are destroyed in reverse order, the sink before the player, so the player is stopped and
// detached from the sink first. The QPointer is null if the parent has already deleted the view,
// which makes the delete harmless.
QtVideoPlayer::~QtVideoPlayer() {
    m_player->stop();
    m_player->setVideoSink(nullptr);
    delete m_view;
}

QCoro::Task<> QtVideoPlayer::initialize() {
    Completer<bool> opened;
    // Ends with the first answer: loaded, unreadable, failed, or the time-out.
    const auto onStatus = [opened](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            opened.complete(true);
        } else if (status == QMediaPlayer::InvalidMedia) {
            opened.complete(false);
        }
    };
    // The status, error and time-out links are made before setSource, so an answer given during
    // that call is not missed.
    QMetaObject::Connection statusLink = connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this, onStatus);
    QMetaObject::Connection errorLink = connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [opened] { opened.complete(false); });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [opened] { opened.complete(false); });
    timeout.start(kOpenTimeout);
    m_player->setSource(m_url);
    const bool ok = co_await opened.future();
    // From here on an error no longer concerns the opening; it reaches listeners through changed()
    // and errorDescription().
    disconnect(statusLink);
    disconnect(errorLink);
    if (!ok) {
        throw VideoUnplayable(u"video not opened"_s);
    }
    // Set before the signals below, so that a listener reading isInitialized() already gets true.
    m_initialized = true;
    // Draws the first frame without starting playback.
    m_player->setPosition(0);
    emit changed();
}

bool QtVideoPlayer::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

QString QtVideoPlayer::errorDescription() const {
    return m_player->error() == QMediaPlayer::NoError ? QString() : m_player->errorString();
}

// The sink knows a size only once it has a frame; until then the resolution from the metadata is
// used, and without that the result is an invalid size.
QSize QtVideoPlayer::videoSize() const {
    const QSize drawn = m_sink->videoSize();
    return drawn.isValid() && !drawn.isEmpty() ? drawn : m_player->metaData().value(QMediaMetaData::Resolution).toSize();
}

qint64 QtVideoPlayer::positionMs() const {
    return m_player->position();
}

qint64 QtVideoPlayer::durationMs() const {
    return m_player->duration();
}

void QtVideoPlayer::play() {
    m_player->play();
}

void QtVideoPlayer::pause() {
    m_player->pause();
}

void QtVideoPlayer::seek(qint64 positionMs) {
    m_player->setPosition(positionMs);
}

// Later calls return the same view and ignore their parent, unless the first parent has deleted
// it; then a new one is made.
QWidget* QtVideoPlayer::pictureView(QWidget* parent) {
    if (!m_view) {
        m_view = new FrameView(m_sink.get(), parent);
    }
    return m_view;
}

} // namespace ravolin
