/*
 * Supplies the pieces that call screens are put together from: a painted backdrop, the peer's
 * avatar in a halo, the name with a status or a clock, and a row for two buttons. The backdrop
 * lays out its children by hand in resizeEvent, while the title and the header use box layouts.
 * Peer data comes in through setPeer on the halo and on the title separately, so a caller with a
 * new peer has to update both. Colours come from BrandColors as found from the widget itself.
 */
#include "features/calls/call_screen_parts.h"

#include "core/theme/brand_colors.h"
#include "core/theme/text_style.h"
#include "core/ui/brand_mark.h"
#include "core/ui/image_source.h"
#include "core/ui/themed_text.h"
#include "core/ui/user_avatar.h"
#include "features/calls/call_clock.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// The glow's diameter, its left edge and how far it rises above the top, in widths of
// the screen; and where its colour has faded out, in radii.
constexpr qreal kGlowDiameter = 0.7;
// Centres the glow: 0.15 on both sides and 0.7 between them make up the full width.
constexpr qreal kGlowLeft = 0.15;
constexpr qreal kGlowRise = 0.3;
constexpr qreal kGlowFade = 0.65;
// The brand mark's height and its place from the start edge and the top.
constexpr int kBrandHeight = 26;
constexpr int kBrandStart = 20;
constexpr int kBrandTop = 16;
// The avatar and the halo's ring around it.
constexpr int kAvatar = 94;
constexpr int kHaloRing = 12;
// The title's margins on both sides, and the space between name and status.
constexpr int kTitleSide = 24;
constexpr int kNameGap = 6;
// Between the halo and the title.
constexpr int kHaloGap = 22;

TextStyle nameStyle() {
    return TextStyle(28, QFont::ExtraBold, -0.8);
}

TextStyle statusStyle() {
    return TextStyle(15, QFont::Medium);
}

} // namespace

// A widget of its own at the very back of the backdrop, transparent to the mouse so that it takes
// no clicks.
class CallScreenBackdrop::Glow final : public QWidget {
public:
    Glow(QWidget* parent, bool keyed) : QWidget(parent) {
        if (keyed) {
            setObjectName(QStringLiteral("callGlow"));
        }
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor glow = BrandColors::of(this).callGlow;
        // The same colour at alpha 0, so that the glow changes in opacity and not in hue towards
        // its edge.
        QColor clear = glow;
        clear.setAlpha(0);
        QRadialGradient gradient(QRectF(rect()).center(), width() / 2.0);
        gradient.setColorAt(0, glow);
        // With a glow 280 wide the radius is 140, so the colour is gone 91 pixels from the centre
        // and the rest of the circle stays clear.
        gradient.setColorAt(kGlowFade, clear);
        gradient.setColorAt(1, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(rect());
    }
};

CallScreenBackdrop::CallScreenBackdrop(QWidget* content, bool showBrand, QWidget* parent, bool keyedGlow)
    : QWidget(parent), m_glow(new Glow(this, keyedGlow)), m_content(content), m_brand(new BrandMark(kBrandHeight, this, true)) {
    m_brand->setObjectName(QStringLiteral("callBrand"));
    m_content->setParent(this);
    // The content joins the backdrop after the mark was created and so lies above it; without this
    // a filled content would cover the mark.
    m_brand->raise();
    setShowBrand(showBrand);
}

void CallScreenBackdrop::setShowBrand(bool show) {
    m_brand->setVisible(show);
}

void CallScreenBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BrandColors::of(this).callBackground);
}

void CallScreenBackdrop::resizeEvent(QResizeEvent*) {
    // All three measures follow the width, not the height. At a width of 400 the glow is 280
    // across, starts at x 60 and y -120, and so reaches down to y 160, its upper part cut off by
    // the backdrop's edge.
    const int diameter = qRound(width() * kGlowDiameter);
    m_glow->setGeometry(qRound(width() * kGlowLeft), -qRound(width() * kGlowRise), diameter, diameter);
    m_content->setGeometry(rect());
    const QSize brand = m_brand->sizeHint();
    // Placed by hand, so right-to-left needs its own case: with a width of 400 and a mark 100
    // wide, x is 280 there and 20 otherwise.
    m_brand->setGeometry(layoutDirection() == Qt::RightToLeft ? width() - kBrandStart - brand.width() : kBrandStart, kBrandTop,
                         brand.width(), brand.height());
}

CallPeerHalo::CallPeerHalo(QWidget* parent) : QWidget(parent), m_avatar(new UserAvatar(0, QString(), kAvatar, this)) {
    setObjectName(QStringLiteral("callHalo"));
    // 94 plus a ring of 12 on both sides makes a fixed square of 118, with the avatar at (12, 12).
    const int side = kAvatar + 2 * kHaloRing;
    setFixedSize(side, side);
    m_avatar->setGeometry(kHaloRing, kHaloRing, kAvatar, kAvatar);
}

// Without a peer the avatar falls back to number 0 and an empty name; a peer without a display
// name keeps its own number. A null image replaces the picture shown, so a peer without an avatar
// does not keep the previous one's photo.
void CallPeerHalo::setPeer(const std::optional<CallPeer>& peer, std::shared_ptr<const ImageSource> image) {
    m_avatar->setColorNumber(peer ? peer->userId : 0);
    m_avatar->setName(peer ? peer->displayName.value_or(QString()) : QString());
    const auto& shown = m_avatar->photo();
    // The same picture again keeps the one loaded.
    if (!image || !shown || image->key() != shown->key()) {
        m_avatar->setPhoto(std::move(image));
    }
}

void CallPeerHalo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BrandColors::of(this).callFaint);
    // Fills the whole circle; the avatar, a child, is drawn over it and leaves the ring visible.
    painter.drawEllipse(rect());
}

CallPeerTitle::CallPeerTitle(QWidget* parent)
    : QWidget(parent),
      m_column(new QVBoxLayout(this)),
      m_name(new ThemedText(QString(), nameStyle(), PaletteRole::textPrimary, this)),
      m_status(new ThemedText(QString(), statusStyle(), PaletteRole::textSecondary, this)) {
    m_name->setObjectName(QStringLiteral("callName"));
    m_name->setAlignment(Qt::AlignCenter);
    m_status->setObjectName(QStringLiteral("callStatus"));
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_status->setWordWrap(true);
    m_column->setContentsMargins(kTitleSide, 0, kTitleSide, 0);
    m_column->setSpacing(0);
    m_column->addWidget(m_name);
    m_column->addSpacing(kNameGap);
    m_column->addWidget(m_status);
    // Hidden until setStatus brings a text. That also makes the first status count as new there.
    m_status->hide();
}

void CallPeerTitle::setPeer(const std::optional<CallPeer>& peer) {
    m_name->setText(peer ? peer->displayName.value_or(QString()) : QString());
}

bool CallPeerTitle::event(QEvent* event) {
    // The brand's colours, from the theme the title is in.
    if (event->type() == QEvent::Polish) {
        const BrandColors& brand = BrandColors::of(this);
        m_name->setColorOverride(brand.callText);
        m_status->setColorOverride(brand.callTextMuted);
    }
    return QWidget::event(event);
}

// Shows the status or the clock, not both: a status wins even when clockStart is given, and with
// neither the name stands alone. Going from a status to a clock start hides the label and creates
// the clock; a later status deletes the clock again.
void CallPeerTitle::setStatus(const std::optional<QString>& status, const std::optional<QDateTime>& clockStart) {
    // Worked out before the label changes, since it compares with the old text. A repeated status
    // is not told again, but the same text coming back after the label was hidden is.
    const bool told = status && (*status != m_status->text() || m_status->isHidden());
    if (status) {
        m_status->setText(*status);
    }
    m_status->setVisible(status.has_value());
    if (told) {
        // A live region: a new status is told as it comes.
        QAccessibleEvent changed(m_status, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
    const bool clock = !status && clockStart;
    if (clock && !m_clock) {
        m_clock = new CallClock(*clockStart, statusStyle(), BrandColors::of(this).callTextMuted, this);
        m_clock->setObjectName(QStringLiteral("callClock"));
        m_column->addWidget(m_clock, 0, Qt::AlignHCenter);
    } else if (clock) {
        // An existing clock is kept and given the new start, so repeated calls do not rebuild the
        // widget.
        m_clock->setStart(*clockStart);
    } else if (m_clock) {
        // Deleting the widget also takes it out of the column; the pointer must be cleared, as
        // clock() and the next call rely on null meaning no clock.
        delete m_clock;
        m_clock = nullptr;
    }
}

CallPeerHeader::CallPeerHeader(QWidget* parent)
    : QWidget(parent), m_halo(new CallPeerHalo(this)), m_title(new CallPeerTitle(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_halo, 0, Qt::AlignHCenter);
    column->addSpacing(kHaloGap);
    column->addWidget(m_title);
}

// Three equal stretches share the space left over: in a row 400 wide with two buttons of 80, each
// gap is 80. The layout is returned without a parent, so the caller has to add it to another
// layout or set it on a widget.
QHBoxLayout* spreadButtons(QWidget* first, QWidget* second) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch(1);
    buttons->addWidget(first);
    buttons->addStretch(1);
    buttons->addWidget(second);
    buttons->addStretch(1);
    return buttons;
}

} // namespace ravolin
