/*
 * Loads one picture at a time off the UI thread and paints it fitted, zoomed and clipped to its
 * corners. Setting a source drops the old picture, starts a fresh lifetime and launches a
 * coroutine guarded by it, which ends in the shown or the failed phase. Painting reads only the
 * state left behind: phase, picture, zoom and placeholder.
 */
#include "features/media/media_image_view.h"

#include "core/async/completer.h"
#include "core/async/detach.h"
#include "core/async/microtask.h"
#include "core/async/worker_pool.h"
#include "core/theme/app_palette.h"
#include "core/ui/app_icon.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/resized_image_provider.h"
#include "core/util/error.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <cmath>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The shorter side a viewer decodes at: room to zoom in on a photo without holding
// every pixel of a very large one.
constexpr int kViewerCap = 4096;
// The side of the viewer's broken-image mark.
constexpr int kBrokenMarkSize = 48;
// The grey of a tile that shows nothing yet.
const QColor kFaintGrey(158, 158, 158, 60);

} // namespace

QCoro::Task<QByteArray> LocalFileImage::loadBytes() const {
    // The path is copied into the job, so the worker uses nothing of this object.
    co_return co_await runOnWorker([path = m_path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw FileSystemError(u"picture file not readable"_s);
        }
        return file.readAll();
    });
}

MediaImageView::MediaImageView(Fit fit, Placeholder placeholder, QWidget* parent) : QWidget(parent), m_fit(fit), m_placeholder(placeholder) {
    if (m_placeholder == Placeholder::viewer) {
        m_spinner = new ProgressSpinner(this);
        m_spinner->setColor(QColor(Qt::white));
    }
}

MediaImageView::~MediaImageView() = default;

void MediaImageView::setCornerRadius(qreal radius) {
    m_radius = radius;
    update();
}

void MediaImageView::setZoom(qreal scale, QPointF offset) {
    m_zoom = scale;
    m_offset = offset;
    update();
}

void MediaImageView::setSource(std::shared_ptr<const ImageSource> source) {
    // The phase is not looked at, so a source that failed is not retried under the same key;
    // setting none in between makes it load again.
    if (source && m_source && source->key() == m_source->key()) {
        return;
    }
    m_source = std::move(source);
    m_image = QImage();
    // Replacing the lifetime comes before the check for no source, so clearing the view also ends
    // a load still under way.
    m_load.emplace();
    if (!m_source) {
        setPhase(Phase::failed);
        return;
    }
    setPhase(Phase::loading);
    // Device pixels of the longer side, as measured now: 200 x 100 at a ratio of 1.5 gives 300. A
    // later resize only rescales the decoded picture.
    const int cap = m_placeholder == Placeholder::viewer
                        ? kViewerCap
                        : static_cast<int>(std::ceil(std::max(width(), height()) * devicePixelRatioF()));
    detach(load(m_source, std::max(cap, 1)), u"media: picture not shown"_s);
}

QCoro::Task<> MediaImageView::load(std::shared_ptr<const ImageSource> source, int cap) {
    const Lifetime& lifetime = *m_load;
    // The outcome arrives on a later turn even when the picture is at hand, so that the
    // owner is never called back from inside setSource.
    Completer<void> nextTurn;
    postMicrotask([nextTurn] { nextTurn.complete(); });
    co_await lifetime.guard(nextTurn.future());
    std::shared_ptr<const QImage> picture;
    try {
        picture = co_await lifetime.guard(ResizedImageProvider(std::move(source), cap).load());
    } catch (const LifetimeEnded&) {
        // A superseded load must not reach the handler below, which would mark the newer source as
        // failed.
        throw;
    } catch (...) {
        picture = nullptr;
    }
    if (!picture || picture->isNull()) {
        setPhase(Phase::failed);
        // Runs after the phase is set, so the owner sees the failure, and a source it sets from
        // here keeps its own phase.
        if (m_onFailed) {
            m_onFailed();
        }
        co_return;
    }
    m_image = *picture;
    setPhase(Phase::shown);
}

void MediaImageView::setPhase(Phase phase) {
    m_phase = phase;
    if (m_spinner) {
        m_spinner->setVisible(phase == Phase::loading);
    }
    update();
}

QRectF MediaImageView::pictureRect() const {
    if (m_image.isNull()) {
        return rect();
    }
    const QSizeF picture = m_image.size();
    const QSizeF area = size();
    const qreal scaleX = area.width() / picture.width();
    const qreal scaleY = area.height() / picture.height();
    // A 400 x 200 picture in a 100 x 100 view has scales 0.25 and 0.5: cover takes 0.5 and starts
    // at x = -50, contain takes 0.25 and starts at y = 25.
    const qreal scale = m_fit == Fit::cover ? std::max(scaleX, scaleY) : std::min(scaleX, scaleY);
    const QSizeF drawn = picture * scale;
    return QRectF(QPointF((area.width() - drawn.width()) / 2, (area.height() - drawn.height()) / 2), drawn);
}

void MediaImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_spinner) {
        m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    }
}

void MediaImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Clipped before the zoom transform, so the corners stay with the view while the picture
    // moves.
    if (m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.setClipPath(clip);
    }
    if (m_phase == Phase::shown) {
        const QPointF centre = QRectF(rect()).center();
        // The offset lies outside the scaling: at zoom 2 and offset 10, a point 30 right of the
        // centre lands 70 right of it.
        painter.translate(centre + m_offset);
        painter.scale(m_zoom, m_zoom);
        painter.translate(-centre);
        painter.drawImage(pictureRect(), m_image);
        return;
    }
    if (m_placeholder == Placeholder::greyBox) {
        painter.fillRect(rect(), kFaintGrey);
        return;
    }
    // A loading viewer paints nothing here, as its spinner is a child widget.
    if (m_phase == Phase::failed) {
        const QRectF mark((width() - kBrokenMarkSize) / 2.0, (height() - kBrokenMarkSize) / 2.0, kBrokenMarkSize, kBrokenMarkSize);
        QColor white(Qt::white);
        white.setAlphaF(0.54);
        paintAppIcon(painter, AppIcon::brokenImage, mark, white);
    }
}

} // namespace ravolin
