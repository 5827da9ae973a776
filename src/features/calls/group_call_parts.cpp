/*
 * Provides the pieces that group call screens are made of: a base view that asks for a rebuild on
 * controller changes, the group's halo, the arithmetic of the tile grid, and the participant tile.
 * Data enters a tile through show(), which stores the content, feeds the picture and avatar,
 * starts the frame's light and then calls place(). A resize calls place() alone, which works from
 * the stored content. The tile paints only its background and frame; the picture, avatar, name tag
 * and link state are child widgets above it.
 */
#include "features/calls/group_call_parts.h"

#include "core/l10n/localizations_scope.h"
#include "core/theme/brand_colors.h"
#include "core/theme/text_style.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/themed_text.h"
#include "features/calls/call_icons.h"
#include "features/calls/call_video_view.h"
#include "features/calls/group_call_controller.h"
#include "platform/webrtc.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The halo's avatar and its ring.
constexpr int kHaloAvatar = 94;
constexpr int kHaloRing = 12;
// The grid's gap between tiles and rows.
constexpr int kGridGap = 8;
// The tile's corners, and its border idle and while the participant speaks.
constexpr qreal kTileRadius = 18;
constexpr qreal kBorderIdle = 1;
constexpr qreal kBorderSpeaking = 3;
// How long the frame takes to light up or go out.
constexpr int kLightMs = 150;
// The name tag's and the link state's distance from the tile's edges.
constexpr int kTagMargin = 8;
constexpr int kStateMargin = 6;
// The small link state icon's circle and its icon.
constexpr int kStateCircle = 28;
constexpr int kStateIcon = 16;
// The muted mark's circle and icon.
constexpr int kMutedCircle = 20;
constexpr int kMutedIcon = 14;
// A tile lower than this keeps room for the name tag under the avatar.
constexpr int kTallTile = 200;
// The avatar: a share of the tile's shorter side, within these sizes.
constexpr qreal kAvatarShare = 0.42;
constexpr int kAvatarMin = 40;
constexpr int kAvatarMax = 112;
// Wins over kAvatarMin when a low tile leaves too little room, so the avatar never shrinks to
// nothing.
constexpr int kAvatarLeast = 20;
// The tag's text: its size and line height, and what it adds around a line.
constexpr qreal kTagFontSize = 12;
constexpr qreal kTagLineHeight = 1.4;
constexpr qreal kTagLineExtra = 6;
// Above the avatar, and between it and the tag's room.
constexpr int kAvatarTop = 8;
constexpr int kAvatarTagGap = 12;
// The pills' opacity over the picture.
constexpr qreal kPillOpacity = 0.72;

QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// A pill of the tile over its picture, in the backdrop colour; a circle where radius
// is half its height.
void paintPill(QWidget* pill, qreal radius) {
    QPainter painter(pill);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(BrandColors::of(pill).callBackground, kPillOpacity));
    painter.drawRoundedRect(pill->rect(), radius, radius);
}

TextStyle tagStyle() {
    return TextStyle(int(kTagFontSize), QFont::Bold, 0, kTagLineHeight);
}

// A tile is one node: its label says who, muted, speaking and the link's state.
class TileAccessible final : public QAccessibleWidget {
public:
    explicit TileAccessible(GroupCallTile* tile) : QAccessibleWidget(tile, QAccessible::StaticText) {}
    // Reporting no children keeps the name and state widgets from being read again beside the
    // tile's own label.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        // The label is built when asked for, so it follows the tile's current content.
        return kind == QAccessible::Name ? static_cast<GroupCallTile*>(widget())->accessibleLabel() : QString();
    }
};

// Qt offers objects of other classes to this factory too; null passes them on to the next factory.
QAccessibleInterface* tileAccessible(const QString&, QObject* object) {
    if (auto* tile = qobject_cast<GroupCallTile*>(object)) {
        return new TileAccessible(tile);
    }
    return nullptr;
}

} // namespace

GroupCallViewBase::GroupCallViewBase(std::shared_ptr<GroupCallController> controller, QWidget* parent)
    : ConsumerWidget(parent), m_controller(std::move(controller)) {
    m_changes = connect(m_controller.get(), &GroupCallController::changed, this, [this] { requestRebuild(); });
}

GroupCallViewBase::~GroupCallViewBase() {
    // Cut here because QObject drops its connections only in its own destructor, after this
    // class's members, the controller pointer among them, are already destroyed.
    QObject::disconnect(m_changes);
}

bool GroupCallViewBase::event(QEvent* event) {
    // The event still goes to the base class below, so a text change adds a rebuild and replaces
    // nothing.
    if (needsTexts(this, event)) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

GroupCallHalo::GroupCallHalo(std::shared_ptr<CachedImageLoader> images, QWidget* parent)
    : QWidget(parent), m_avatar(new ProfileAvatar(std::move(images), 0, QString(), kHaloAvatar, this)) {
    setObjectName(u"groupCallHalo"_s);
    // 94 + 2 × 12 gives a side of 118; the avatar sits 12 in from each edge and leaves the ring
    // visible.
    const int side = kHaloAvatar + 2 * kHaloRing;
    setFixedSize(side, side);
    m_avatar->setGeometry(kHaloRing, kHaloRing, kHaloAvatar, kHaloAvatar);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupCallHalo::setGroup(qint64 roomId, const QString& title, const std::optional<MediaLink>& photo) {
    m_avatar->setColorNumber(roomId);
    m_avatar->setName(title);
    // Without a photo the link is set to empty values, so a photo from an earlier call of
    // setGroup() does not stay linked.
    m_avatar->setPhotoLink(photo ? photo->id : QString(), photo ? QUrl(photo->url) : QUrl());
}

void GroupCallHalo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BrandColors::of(this).callFaint);
    // Fills the whole disc; the avatar is a child and is painted over its middle.
    painter.drawEllipse(rect());
}

// Zero tiles still give a shape of one cell, so groupGridCells() never divides by zero.
GroupGridShape groupGridShape(int tiles) {
    if (tiles <= 1) {
        return {1, 1};
    }
    if (tiles == 2) {
        return {1, 2};
    }
    if (tiles <= 4) {
        return {2, 2};
    }
    return {2, 3};
}

// Five tiles in an area of 408 × 616 use two columns and three rows: each cell is (408 - 8) / 2 =
// 200 wide and (616 - 16) / 3 = 200 high. The rows start at 0, 208 and 416, and the fifth tile,
// alone in its row, starts at (408 - 200) / 2 = 104.
QList<QRect> groupGridCells(int tiles, const QSize& area) {
    const GroupGridShape shape = groupGridShape(tiles);
    // With more than six tiles the surplus gets no cell, so the list can be shorter than the
    // number of tiles; with zero tiles it is empty.
    const int shown = std::min(tiles, shape.cells());
    const qreal width = qreal(area.width() - (shape.columns - 1) * kGridGap) / shape.columns;
    const qreal height = qreal(area.height() - (shape.rows - 1) * kGridGap) / shape.rows;
    QList<QRect> cells;
    for (int row = 0; row < shape.rows && cells.size() < shown; ++row) {
        // The last row may be part full; its width is then taken from the tiles it really has,
        // which centres it.
        const int inRow = std::min(shape.columns, shown - int(cells.size()));
        const qreal rowWidth = inRow * width + (inRow - 1) * kGridGap;
        const qreal left = (area.width() - rowWidth) / 2;
        const qreal top = row * (height + kGridGap);
        for (int column = 0; column < inRow; ++column) {
            const qreal x = left + column * (width + kGridGap);
            // Positions stay fractional until here, so rounding errors do not add up from one
            // column or row to the next.
            cells << QRectF(x, top, width, height).toRect();
        }
    }
    return cells;
}

// A tile of 180 × 150 is low, so 8 is kept above and 35 below. The avatar is 0.42 × 150 = 63,
// which fits the 107 left between them, and its top is 8 + (107 - 63) / 2 = 30. A tile of 300 ×
// 400 reserves nothing: 126 is cut to 112 and centred in the full height.
QRect groupTileAvatarRect(const QSize& tile) {
    const bool low = tile.height() < kTallTile;
    const int above = low ? kAvatarTop : 0;
    // The tag's line is 12 × 1.4 + 6 = 22.8, rounded up to 23; with the gap of 12 that makes 35.
    const int below = low ? qCeil(kTagFontSize * kTagLineHeight + kTagLineExtra) + kAvatarTagGap : 0;
    int size = std::clamp(qRound(kAvatarShare * std::min(tile.width(), tile.height())), kAvatarMin, kAvatarMax);
    // The room left can override the minimum of 40: a tile 80 high leaves 80 - 43 = 37, so the
    // avatar is 37. At a height of 50 only 7 would be left, and the floor of 20 applies.
    size = std::max(std::min(size, tile.height() - above - below), kAvatarLeast);
    const int top = above + (tile.height() - above - below - size) / 2;
    return QRect((tile.width() - size) / 2, top, size, size);
}

// The name in a pill at the bottom, with the muted mark after it.
class GroupCallTile::NameTag final : public QWidget {
public:
    explicit NameTag(QWidget* parent) : QWidget(parent), m_name(new ThemedText(QString(), tagStyle(), PaletteRole::textPrimary, this)),
                                        m_muted(new QWidget(this)) {
        m_name->setObjectName(u"groupTileName"_s);
        m_muted->setObjectName(u"groupTileMuted"_s);
        m_muted->setFixedSize(kMutedCircle, kMutedCircle);
        // The mark is a plain widget without a paint method of its own; eventFilter() draws it.
        m_muted->installEventFilter(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Sizes the pill to its content within widthLimit; the caller positions it afterwards. With a
    // limit of 184 and the mark shown, the mark takes 6 + 20 = 26 and the padding 20, so the name
    // gets at most 138.
    void show(const QString& name, bool muted, int widthLimit) {
        m_name->setText(name);
        // Set again at each call, so a changed brand colour is taken up the next time the tile is
        // placed.
        m_name->setColorOverride(BrandColors::of(this).callText);
        m_muted->setVisible(muted);
        const int markWidth = muted ? kMutedGap + kMutedCircle : 0;
        const int textWidth = std::min(m_name->sizeHint().width(), widthLimit - 2 * kPadding - markWidth);
        // The mark's circle counts even when it is hidden, so the pill keeps its height when the
        // participant mutes or unmutes.
        const int height = std::max(m_name->sizeHint().height(), kMutedCircle) + 2 * kVerticalPadding;
        resize(2 * kPadding + std::max(textWidth, 0) + markWidth, height);
        m_name->setGeometry(kPadding, (height - m_name->sizeHint().height()) / 2, std::max(textWidth, 0),
                            m_name->sizeHint().height());
        m_muted->move(kPadding + textWidth + kMutedGap, (height - kMutedCircle) / 2);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { paintPill(this, height() / 2.0); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_muted && event->type() == QEvent::Paint) {
            QPainter painter(m_muted);
            painter.setRenderHint(QPainter::Antialiasing);
            const BrandColors& brand = BrandColors::of(this);
            painter.setPen(Qt::NoPen);
            painter.setBrush(brand.declineFill);
            painter.drawEllipse(m_muted->rect());
            const QRectF icon((kMutedCircle - kMutedIcon) / 2.0, (kMutedCircle - kMutedIcon) / 2.0, kMutedIcon, kMutedIcon);
            paintCallIcon(painter, CallIcon::microphoneOff, icon, brand.onDecline);
            // Stops the event here, as the mark is fully drawn.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Inside the pill, and between the name and the mark.
    static constexpr int kPadding = 10;
    static constexpr int kVerticalPadding = 4;
    static constexpr int kMutedGap = 6;

    ThemedText* m_name;
    QWidget* m_muted;
};

// The link's state: an icon in a circle on a low tile, a text in a pill on a taller one.
class GroupCallTile::LinkState final : public QWidget {
public:
    explicit LinkState(QWidget* parent)
        : QWidget(parent), m_text(new ThemedText(QString(), TextStyle(12, QFont::DemiBold), PaletteRole::textPrimary, this)) {
        setObjectName(u"groupTileStatus"_s);
        m_text->setWordWrap(true);
        m_text->setMaxLines(2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const QString& text() const { return m_text->text(); }
    bool isCompact() const { return m_compact; }

    // Chooses between the two forms and sizes the widget for the chosen one; placing it in the
    // tile's corner is left to place().
    void show(const QString& text, bool failed, bool compact, int widthLimit) {
        m_failed = failed;
        m_compact = compact;
        m_text->setText(text);
        m_text->setColorOverride(BrandColors::of(this).callText);
        m_text->setVisible(!compact);
        if (compact) {
            resize(kStateCircle, kStateCircle);
        } else {
            const int textWidth = std::min(m_text->sizeHint().width(), widthLimit - 2 * kPadding);
            // The height follows from the width just chosen, since a text cut to the limit wraps
            // onto a second line. The width asked about is at least 1, even on a very narrow tile.
            const int textHeight = m_text->heightForWidth(std::max(textWidth, 1));
            resize(textWidth + 2 * kPadding, textHeight + 2 * kVerticalPadding);
            m_text->setGeometry(kPadding, kVerticalPadding, textWidth, textHeight);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The compact circle of 28 gets a radius of 14; the text pill has a fixed radius because
        // its height varies with the number of lines.
        paintPill(this, m_compact ? height() / 2.0 : kRadius);
        if (m_compact) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF icon((kStateCircle - kStateIcon) / 2.0, (kStateCircle - kStateIcon) / 2.0, kStateIcon, kStateIcon);
            // Only the compact form draws the failed flag; in the taller form the text itself has
            // to tell the states apart.
            paintCallIcon(painter, m_failed ? CallIcon::syncProblem : CallIcon::sync, icon, BrandColors::of(this).callText);
        }
    }

private:
    static constexpr int kPadding = 10;
    static constexpr int kVerticalPadding = 4;
    static constexpr qreal kRadius = 12;

    ThemedText* m_text;
    bool m_failed = false;
    bool m_compact = false;
};

GroupCallTile::GroupCallTile(std::shared_ptr<CachedImageLoader> images, QWidget* parent)
    : QWidget(parent),
      m_video(new CallVideoView(this)),
      m_avatar(new ProfileAvatar(std::move(images), 0, QString(), kAvatarMax, this)),
      m_tag(new NameTag(this)),
      m_state(new LinkState(this)),
      m_light(this) {
    // A function-local static runs its initializer once per process, so the first tile installs
    // the factory and later ones do not repeat it.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(tileAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture covers the avatar once its first frame is there.
    m_video->raise();
    m_light.setDuration(kLightMs);
    // Both ends start at idle, so the frame stays unlit until show() first sees a change in
    // speaking.
    m_light.setStartValue(0.0);
    m_light.setEndValue(0.0);
    connect(&m_light, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Takes a full snapshot of the participant; nothing from the earlier content is kept. The renderer
// stays a borrowed pointer that the tile stores but does not delete.
void GroupCallTile::show(const Content& content) {
    // Compared before m_content is overwritten; afterwards the two would be equal and the light
    // would never start.
    const bool speakingChanged = content.speaking != m_content.speaking;
    m_content = content;
    m_video->setRenderer(content.video);
    m_video->setMirrored(content.mirrored);
    m_video->setVisible(content.video != nullptr);
    // The avatar is kept current behind a picture too, so it is right as soon as the camera goes
    // off.
    m_avatar->setColorNumber(content.avatarNumber);
    m_avatar->setName(content.avatarName);
    m_avatar->setPhotoLink(content.photo ? content.photo->id : QString(), content.photo ? QUrl(content.photo->url) : QUrl());
    if (speakingChanged) {
        // Starts from the light's present value, so a change in the middle of a fade does not
        // jump: a participant who falls silent at 0.6 fades from 0.6 to 0.
        const qreal now = m_light.currentValue().isValid() ? m_light.currentValue().toReal() : 0.0;
        m_light.stop();
        m_light.setStartValue(now);
        m_light.setEndValue(content.speaking ? 1.0 : 0.0);
        m_light.start();
    }
    // Must follow the assignment of m_content, because the inset, the tag's width and the link
    // state are all read from it.
    place();
    // Sent at every call, whether or not the label's words differ from before.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    update();
}

// Tells that a renderer is set, not that its first frame has arrived; until then the avatar can
// still be seen.
bool GroupCallTile::showsVideo() const {
    return m_content.video != nullptr;
}

// The order is fixed and absent parts are left out, so a muted participant named "Guest" whose
// link is fine reads as "Guest, microphone off".
QString GroupCallTile::accessibleLabel() const {
    QStringList parts{m_content.name};
    if (m_content.muted) {
        parts << localizedText(this, u"microphone off"_s, u"микрофон унтраалттай"_s);
    }
    if (m_content.speaking) {
        parts << localizedText(this, u"speaking"_s, u"ярьж байна"_s);
    }
    if (m_content.linkText) {
        parts << *m_content.linkText;
    }
    return parts.join(u", "_s);
}

void GroupCallTile::resizeEvent(QResizeEvent*) {
    place();
}

// Lays out the children from the stored content and the current size, so it can be run again at
// any time with the same result.
void GroupCallTile::place() {
    // The picture moves to its final inset of 1 or 3 at once, while paintEvent() widens the border
    // gradually.
    const qreal inset = m_content.speaking ? kBorderSpeaking : kBorderIdle;
    m_video->setGeometry(rect().adjusted(int(inset), int(inset), -int(inset), -int(inset)));
    // Reducing the radius by the inset, 18 - 3 = 15 while speaking, keeps the picture's corners
    // parallel to the frame's.
    m_video->setCornerRadius(kTileRadius - inset);
    const QRect avatar = groupTileAvatarRect(size());
    m_avatar->setAvatarSize(avatar.width());
    m_avatar->setGeometry(avatar);
    // Has to come before the move below, which needs the height that show() computes.
    m_tag->show(m_content.name, m_content.muted, width() - 2 * kTagMargin);
    m_tag->move(kTagMargin, height() - kTagMargin - m_tag->height());
    m_state->setVisible(m_content.linkText.has_value());
    if (m_content.linkText) {
        const bool compact = height() < kCompactHeight;
        m_state->show(*m_content.linkText, m_content.failed, compact, width() - 2 * kTagMargin);
        if (compact) {
            // The icon takes the trailing top corner: in a tile 200 wide it starts at 200 - 6 - 28
            // = 166, and in a right-to-left layout at 6.
            const int x = layoutDirection() == Qt::RightToLeft ? kStateMargin : width() - kStateMargin - kStateCircle;
            m_state->move(x, kStateMargin);
        } else {
            m_state->move(kTagMargin, kTagMargin);
        }
    }
    // The constructor raised the picture above its siblings, so the tag and the state are lifted
    // over it or it would cover them.
    m_tag->raise();
    m_state->raise();
}

void GroupCallTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BrandColors& brand = BrandColors::of(this);
    const qreal light = m_light.currentValue().isValid() ? m_light.currentValue().toReal() : (m_content.speaking ? 1.0 : 0.0);
    // The light blends both width and colour: at 0.5 the border is 1 + 2 × 0.5 = 2 wide and its
    // colour lies halfway between idle and lit.
    const qreal border = kBorderIdle + (kBorderSpeaking - kBorderIdle) * light;
    const QColor idle = brand.controlBorder;
    const QColor lit = brand.acceptFill;
    const QColor edge = QColor::fromRgbF(idle.redF() + (lit.redF() - idle.redF()) * light,
                                         idle.greenF() + (lit.greenF() - idle.greenF()) * light,
                                         idle.blueF() + (lit.blueF() - idle.blueF()) * light,
                                         idle.alphaF() + (lit.alphaF() - idle.alphaF()) * light);
    // A pen draws half its width on each side of the path. Moving the path in by that half keeps
    // the stroke inside the widget, and the radius shrinks equally so that the outer edge stays at
    // 18.
    const QRectF frame = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setBrush(brand.controlFill);
    painter.setPen(QPen(edge, border));
    painter.drawRoundedRect(frame, kTileRadius - border / 2, kTileRadius - border / 2);
}

} // namespace ravolin
