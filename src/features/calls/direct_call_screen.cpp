/*
 * Shows a one-to-one call as layers stacked on one stage: remote video, halo, scrim, live content,
 * ended content and the local preview. rebuild() reads the controller and decides which layers
 * show and what they hold, while layOutStage() gives them their places. It runs after each rebuild
 * and on each resize of the stage, since no layout manages the layers.
 */
#include "features/calls/direct_call_screen.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/brand_colors.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_controls.h"
#include "features/calls/call_media_session.h"
#include "features/calls/call_peer_avatar.h"
#include "features/calls/call_screen_parts.h"
#include "features/calls/call_texts.h"
#include "features/calls/call_video_view.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// The scrim over the video: this opaque at the top, clear in the middle band, this
// opaque at the bottom.
constexpr qreal kScrimTop = 0.72;
// Gradient stops as fractions of the height: on a screen 1000 high the scrim fades out from 0 to
// 280, is clear down to 620 and darkens again to the bottom.
constexpr qreal kScrimClearFrom = 0.28;
constexpr qreal kScrimClearTo = 0.62;
constexpr qreal kScrimBottom = 0.80;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

QWidget* verticalGap() {
    auto* gap = new QWidget;
    gap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    return gap;
}

// The screen's layers: laid out again whenever its size changes.
class Stage final : public QWidget {
public:
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override {
        // The stage can be resized before the screen has set its callback, so an unset one is
        // skipped.
        if (onResize) {
            onResize();
        }
    }
};

} // namespace

// Darkens the video's top and bottom so that the title and the controls stay readable.
class DirectCallScreen::Scrim final : public QWidget {
public:
    explicit Scrim(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("videoScrim"));
        // The scrim covers the whole stage, so without this it would take the mouse events meant
        // for what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Looked up at each paint, so a repaint picks up the current colours.
        const QColor backdrop = BrandColors::of(this).callBackground;
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, withAlpha(backdrop, kScrimTop));
        gradient.setColorAt(kScrimClearFrom, withAlpha(backdrop, 0));
        gradient.setColorAt(kScrimClearTo, withAlpha(backdrop, 0));
        gradient.setColorAt(1, withAlpha(backdrop, kScrimBottom));
        QPainter(this).fillRect(rect(), gradient);
    }
};

// Members are initialised in the order the class declares them, so m_stage and m_live must be
// declared before the members built on them. The stage's children also stack in the order they are
// created. The controls ask this->controller() because the parameter of that name has already been
// moved into the base class.
DirectCallScreen::DirectCallScreen(std::shared_ptr<CallController> controller, QWidget* parent)
    : DirectCallView(std::move(controller), parent),
      m_stage(new Stage),
      m_backdrop(new CallScreenBackdrop(m_stage, true, this)),
      m_remote(new CallVideoView(m_stage)),
      m_remoteHalo(new CallPeerHalo(m_stage)),
      m_scrim(new Scrim(m_stage)),
      m_live(new QWidget(m_stage)),
      m_videoTitleBox(new QWidget),
      m_videoTitle(new CallPeerTitle),
      m_videoGap(verticalGap()),
      m_headerArea(new QScrollArea),
      m_header(new CallPeerHeader),
      m_controls(new CallControls(this->controller(), m_live)),
      m_ended(new QWidget(m_stage)),
      m_endedHeader(new CallPeerHeader),
      m_preview(new CallVideoView(m_stage)) {
    setObjectName(QStringLiteral("callScreen"));
    m_remote->setObjectName(QStringLiteral("callRemoteVideo"));
    m_preview->setObjectName(QStringLiteral("callLocalPreview"));
    m_preview->setCornerRadius(kPreviewRadius);

    auto* titleBox = new QVBoxLayout(m_videoTitleBox);
    titleBox->setContentsMargins(0, kVideoTitleTop, 0, 0);
    titleBox->addWidget(m_videoTitle);

    // The header keeps to the middle of the area and scrolls when the window is too low.
    auto* headerPage = new QWidget;
    auto* headerColumn = new QVBoxLayout(headerPage);
    headerColumn->setContentsMargins(0, kHeaderTop, 0, 0);
    headerColumn->addStretch(1);
    headerColumn->addWidget(m_header);
    headerColumn->addStretch(1);
    m_headerArea->setWidget(headerPage);
    m_headerArea->setWidgetResizable(true);
    m_headerArea->setFrameShape(QFrame::NoFrame);
    m_headerArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_headerArea->setStyleSheet(QStringLiteral("background: transparent;"));
    // The viewport and the page must not paint a background of their own, or they would cover the
    // backdrop behind the header.
    m_headerArea->viewport()->setAutoFillBackground(false);
    headerPage->setAutoFillBackground(false);

    auto* live = new QVBoxLayout(m_live);
    live->setContentsMargins(0, 0, 0, kBottomSpace);
    live->setSpacing(0);
    live->addWidget(m_videoTitleBox);
    // The gap and the header area both stretch, but rebuild() shows just one of them at a time;
    // either way the controls are pushed to the bottom.
    live->addWidget(m_videoGap, 1);
    live->addWidget(m_headerArea, 1);
    live->addWidget(m_controls);

    m_ended->setObjectName(QStringLiteral("callEndedContent"));
    auto* ended = new QVBoxLayout(m_ended);
    ended->addStretch(1);
    ended->addWidget(m_endedHeader);
    ended->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_backdrop);

    static_cast<Stage*>(m_stage)->onResize = [this] { layOutStage(); };
    // The halo stands in until the remote video has a frame, so a change there needs a rebuild to
    // hide or show it.
    connect(m_remote, &CallVideoView::hasFrameChanged, this, [this] { requestRebuild(); });
    // Comes last because rebuild() touches the layers, headers, controls and layouts made above.
    rebuildNow();
}

void DirectCallScreen::rebuild() {
    const CallController& call = *controller();
    const std::shared_ptr<CallMediaSession>& media = call.media();
    const CallPhase phase = call.phase();
    const bool video = call.kind() == CallKind::video;
    // True only with a media session, which is what makes the uses of media further down valid
    // without another null check.
    const bool remoteVideo = video && media && (phase == CallPhase::active || phase == CallPhase::reconnecting);
    // Needs no connected call: in a video call that is not yet active, with media there and the
    // camera on, the preview shows while remoteVideo is still false, so it appears together with
    // the large header.
    const bool localPreview = video && media && call.cameraOn() && phase != CallPhase::ended;
    const bool ended = phase == CallPhase::ended;
    std::optional<QString> status;
    // Without localizations above this widget there are no texts to build from, and the status
    // stays empty.
    if (LocalizationsScope::find(this)) {
        status = callStatusText(appLocalizationsOf(this), phase, call.kind(), call.problem(), call.endReason());
    }
    const auto image = callPeerAvatarImage(container(), call.peer());

    m_backdrop->setShowBrand(!remoteVideo);
    // Passing null when the video is not shown keeps the view from holding on to a renderer of a
    // session that may go away.
    m_remote->setRenderer(remoteVideo ? &media->remoteRenderer() : nullptr);
    m_remote->setVisible(remoteVideo);
    m_remoteHalo->setPeer(call.peer(), image);
    m_remoteHalo->setVisible(remoteVideo && !media->remoteRenderer().hasFrame());
    m_scrim->setVisible(remoteVideo);

    m_ended->setVisible(ended);
    m_live->setVisible(!ended);
    // Both headers are filled whichever is visible, so the ended content already has its peer and
    // status when the phase switches.
    for (CallPeerHeader* header : {m_header, m_endedHeader}) {
        header->halo()->setPeer(call.peer(), image);
        header->title()->setPeer(call.peer());
        header->title()->setStatus(status, call.connectedAt());
    }
    m_videoTitle->setPeer(call.peer());
    m_videoTitle->setStatus(status, call.connectedAt());
    m_videoTitleBox->setVisible(remoteVideo);
    m_videoGap->setVisible(remoteVideo);
    m_headerArea->setVisible(!remoteVideo);
    // While the preview is up, the right margin keeps the title clear of the corner it covers.
    m_videoTitleBox->layout()->setContentsMargins(0, kVideoTitleTop, localPreview ? kPreviewClearance : 0, 0);
    m_controls->refresh();

    m_preview->setRenderer(localPreview ? &media->localRenderer() : nullptr);
    m_preview->setMirrored(call.frontCamera());
    m_preview->setVisible(localPreview);
    m_preview->raise();
    // The halo is centred by its current size, and the peer set above may have changed it, so
    // places are worked out again without waiting for a resize.
    layOutStage();
}

void DirectCallScreen::layOutStage() {
    const QRect whole(QPoint(0, 0), m_stage->size());
    m_remote->setGeometry(whole);
    m_scrim->setGeometry(whole);
    m_live->setGeometry(whole);
    m_ended->setGeometry(whole);
    const QSize halo = m_remoteHalo->size();
    // If the halo is larger than the stage the offsets turn negative and it overhangs evenly on
    // both sides.
    m_remoteHalo->move((whole.width() - halo.width()) / 2, (whole.height() - halo.height()) / 2);
    // Pinned to the top right corner: on a stage 400 wide, a margin of 12 and a preview 100 wide
    // would put its left edge at 288.
    m_preview->setGeometry(whole.width() - kPreviewMargin - kPreviewSize.width(), kPreviewMargin, kPreviewSize.width(),
                           kPreviewSize.height());
}

} // namespace ravolin
