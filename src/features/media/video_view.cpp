/*
 * Shows one video and replaces its player when opening fails. open() makes a player and starts
 * initialize() as a detached task; a failure goes on to retryWithFreshUrl(), which either releases
 * the player and calls open() again or sets m_failed. Every changed() of the player runs update(),
 * which works out from m_failed and the player's readings what is visible. The coroutines wait
 * through m_lifetime and pass LifetimeEnded on before touching any member.
 */
#include "features/media/video_view.h"

#include "core/async/detach.h"
#include "core/ui/app_icon.h"
#include "core/ui/media_icons.h"
#include "core/ui/progress_spinner.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The error mark's and the play mark's sides.
constexpr int kErrorMark = 48;
constexpr int kPlayMark = 64;
// The progress bar's place: in from the sides, up from the bottom, and its height.
constexpr int kBarSideInset = 16;
constexpr int kBarBottomInset = 24;
constexpr int kBarHeight = 20;

// A mark painted in the middle of its own square.
class Mark final : public QWidget {
public:
    Mark(int side, std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent) : QWidget(parent), m_paint(std::move(paint)) {
        setFixedSize(side, side);
        // A click on a mark goes through to the video view, whose mouseReleaseEvent handles it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_paint(painter, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> m_paint;
};

} // namespace

VideoView::VideoView(QString source, Refresh onRefresh, VideoPlayerFactory playerFactory, std::shared_ptr<AppLifecycle> lifecycle,
                     QWidget* parent)
    : QWidget(parent), m_onRefresh(std::move(onRefresh)), m_playerFactory(std::move(playerFactory)), m_lifecycle(std::move(lifecycle)) {
    m_spinner = new ProgressSpinner(this);
    m_spinner->setColor(QColor(Qt::white));
    m_errorMark = new Mark(
        kErrorMark,
        [](QPainter& painter, const QRectF& box) {
            QColor white(Qt::white);
            white.setAlphaF(0.54);
            paintAppIcon(painter, AppIcon::errorOutline, box, white);
        },
        this);
    m_errorMark->setObjectName(u"videoError"_s);
    m_playMark = new Mark(kPlayMark, [](QPainter& painter, const QRectF& box) { paintMediaIcon(painter, MediaIcon::play, box, Qt::white); }, this);
    m_playMark->setObjectName(u"videoPlay"_s);
    m_progress = new QSlider(Qt::Horizontal, this);
    m_progress->setObjectName(u"videoProgress"_s);
    // sliderMoved comes only from the user's dragging, so the setValue in update() does not cause
    // a seek. Slider positions are milliseconds.
    connect(m_progress, &QSlider::sliderMoved, this, [this](int position) {
        if (m_player) {
            m_player->seek(position);
        }
    });
    if (m_lifecycle) {
        m_lifecycleLink = connect(m_lifecycle.get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
            // Coming back to the foreground does not resume playback; the user has to tap again.
            if (state != AppLifecycleState::resumed && m_player && m_player->isPlaying()) {
                m_player->pause();
            }
        });
    }
    open(source);
}

VideoView::~VideoView() {
    disconnect(m_lifecycleLink);
    releasePlayer();
}

void VideoView::open(const QString& url) {
    m_url = url;
    m_player = m_playerFactory(QUrl(url));
    m_picture = m_player->pictureView(this);
    // A new child widget lies on top of its siblings, so the picture is put beneath the spinner,
    // marks and bar.
    m_picture->lower();
    m_playerLink = connect(m_player.get(), &VideoPlayer::changed, this, [this] { update(); });
    update();
    detach(initialize(m_player.get(), url), u"media: video not opened"_s);
}

QCoro::Task<> VideoView::initialize(VideoPlayer* player, QString url) {
    bool opened = true;
    try {
        co_await m_lifetime.guard(player->initialize());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        opened = false;
    }
    // The pointer serves only for comparison here: if another player has taken its place during
    // the wait, this result is out of date and is dropped.
    if (m_player.get() != player) {
        co_return;
    }
    if (opened) {
        update();
        co_return;
    }
    co_await retryWithFreshUrl(url);
}

// The count is never reset, so with a limit of 2 a view opens at most three links: the source and
// two fresh ones. When the third fails, onRefresh is not asked and newUrl stays empty.
QCoro::Task<> VideoView::retryWithFreshUrl(QString oldUrl) {
    std::optional<QString> newUrl;
    if (m_refreshes < kMaxRefreshes && m_onRefresh) {
        ++m_refreshes;
        try {
            newUrl = co_await m_lifetime.guard(m_onRefresh());
        } catch (const LifetimeEnded&) {
            throw;
        } catch (...) {
            // The refresh failing leaves the player's failure showing.
            newUrl.reset();
        }
    }
    // The link that has just failed, handed out again, counts as no new link.
    if (!newUrl || *newUrl == oldUrl) {
        m_failed = true;
        update();
        co_return;
    }
    releasePlayer();
    m_failed = false;
    open(*newUrl);
}

// The link is cut first because a player may emit changed() while it is being stopped, and
// update() must not run then. m_picture is cleared because the player deletes its picture view
// along with itself.
void VideoView::releasePlayer() {
    disconnect(m_playerLink);
    m_picture = nullptr;
    m_player.reset();
}

// Hides QWidget::update, which is therefore called by name at the end to repaint. A playback error
// shows the error mark too, though m_failed stays false.
void VideoView::update() {
    const bool failed = m_failed || (m_player && !m_player->errorDescription().isEmpty());
    const bool ready = !failed && m_player && m_player->isInitialized();
    m_errorMark->setVisible(failed);
    m_spinner->setVisible(!failed && !ready);
    if (m_picture) {
        m_picture->setVisible(ready);
    }
    m_playMark->setVisible(ready && !m_player->isPlaying());
    m_progress->setVisible(ready);
    if (ready) {
        const QSignalBlocker quiet(m_progress);
        // An unknown, negative duration becomes 0, since the range must not end below its start.
        m_progress->setRange(0, static_cast<int>(std::max<qint64>(m_player->durationMs(), 0)));
        // While the user holds the handle, playback must not pull it away.
        if (!m_progress->isSliderDown()) {
            m_progress->setValue(static_cast<int>(m_player->positionMs()));
        }
    }
    layOut();
    QWidget::update();
}

// Fits the picture to the width, or to the height if it would be too tall, and centres it. A 1280
// by 640 video has ratio 2: in a 400 by 800 view it gets 400 by 200 at y 300; in a 900 by 300 view
// the height of 450 is too much, so it gets 600 by 300 at x 150.
QRect VideoView::pictureRect() const {
    const QSize video = m_player ? m_player->videoSize() : QSize();
    double ratio = video.height() > 0 ? static_cast<double>(video.width()) / video.height() : 0.0;
    if (video.width() <= 0 || video.height() <= 0 || ratio <= 0) {
        // An unknown size is treated as square, which also keeps the division below from being by
        // zero.
        ratio = 1.0;
    }
    int w = width();
    int h = static_cast<int>(w / ratio);
    if (h > height()) {
        h = height();
        w = static_cast<int>(h * ratio);
    }
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void VideoView::layOut() {
    const QPoint centre = rect().center();
    m_spinner->move(centre - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
    m_errorMark->move(centre - QPoint(kErrorMark / 2, kErrorMark / 2));
    m_playMark->move(centre - QPoint(kPlayMark / 2, kPlayMark / 2));
    if (m_picture) {
        m_picture->setGeometry(pictureRect());
    }
    // In a view of 400 by 800 the bar starts at x 16, y 756 and is 368 wide.
    m_progress->setGeometry(kBarSideInset, height() - kBarBottomInset - kBarHeight, width() - 2 * kBarSideInset, kBarHeight);
    m_playMark->raise();
    m_progress->raise();
}

void VideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void VideoView::paintEvent(QPaintEvent*) {
    // Black shows wherever the picture does not reach, and everywhere until it is ready.
    QPainter(this).fillRect(rect(), Qt::black);
}

void VideoView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_player || !m_player->isInitialized() || m_failed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_player->isPlaying()) {
        m_player->pause();
    } else {
        m_player->play();
    }
}

} // namespace ravolin
