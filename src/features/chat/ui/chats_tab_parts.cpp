/*
 * Builds two horizontal strips for the chats tab: filter chips, and a row of recent chats behind a
 * new group button. Texts, the selected filter and rooms are pushed in through setTexts,
 * setSelected and setRooms, while clicks and taps go out through callbacks given at construction.
 * A click on a chip doesn't change its look; the owner must answer with setSelected. Quick chat
 * items are reused for different rooms, so the row keeps its room ids in step with its widgets.
 * Colours are read from the palette at each paint.
 */
#include "features/chat/ui/chats_tab_parts.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/app_palette.h"
#include "core/theme/chat_colors.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/chat_avatar.h"
#include "features/chat/ui/chat_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace ravolin {

namespace {

// A chip: its height, side padding and corners, and how long its fill takes to change.
constexpr int kChipHeight = 34;
constexpr int kChipPadding = 14;
constexpr qreal kChipRadius = 10;
constexpr int kChipFadeMs = 200;
constexpr int kChipGap = 8;
// A quick chat: its width, the ring, the avatar inside it, and the gap to the label.
constexpr int kQuickWidth = 56;
// The avatar is 4 px inside the ring's edge, (47 - 39) / 2: the coloured ring takes 2 px of that
// (kRingInset), and the surface colour fills the other 2.
constexpr int kRingSize = 47;
constexpr qreal kRingInset = 2;
constexpr int kQuickAvatar = 39;
constexpr int kQuickLabelGap = 6;
constexpr int kQuickGap = 6;
// The new group button: the circle inside its square, the plus, and the ring's stroke,
// dashes and gaps in px of arc.
constexpr int kNewGroupCircle = 43;
constexpr int kNewGroupPlus = 20;
constexpr qreal kRingStroke = 1.5;
constexpr qreal kRingDash = 5;
constexpr qreal kRingGap = 4;

QString filterLabel(const AppLocalizations& texts, ChatsFilter filter) {
    const bool mn = isMongolian(texts);
    switch (filter) {
    case ChatsFilter::all: return mn ? QStringLiteral("Бүгд") : QStringLiteral("All");
    case ChatsFilter::unread: return mn ? QStringLiteral("Уншаагүй") : QStringLiteral("Unread");
    case ChatsFilter::groups: return mn ? QStringLiteral("Группүүд") : QStringLiteral("Groups");
    }
    // Reached only by a value outside the enum. Leaving default out of the switch lets the
    // compiler warn when a new filter has no label.
    return QString();
}

QFont chipFont() {
    return TextStyle(13, QFont::Bold).font();
}

} // namespace

// ---- Chips ------------------------------------------------------------------------

FilterChip::FilterChip(ChatsFilter filter, QWidget* parent)
    : QAbstractButton(parent), m_filter(filter), m_fade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("chatsFilter-") + filterName(filter));
    // The button's own checked state is not used, because a click would toggle it. Selection lives
    // in m_selected and changes only through setSelected.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFont(chipFont());
    m_fade->setDuration(kChipFadeMs);
    // m_fill runs from 0, not selected, to 1, selected, and is the one value that paintEvent reads
    // for all its colours.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.toReal();
        update();
    });
}

void FilterChip::setSelected(bool selected) {
    // Setting the same state again must not restart a fade, since the owner may send the selection
    // repeatedly.
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    // A chip that is not visible starts no fade; its fill is set straight to the end value.
    if (!isVisible()) {
        m_fill = selected ? 1 : 0;
        return;
    }
    // The new fade starts from the current fill, so a quick change of mind doesn't jump:
    // deselected at 0.4, the chip goes from 0.4 back to 0. It still takes the full kChipFadeMs.
    m_fade->stop();
    m_fade->setStartValue(m_fill);
    m_fade->setEndValue(selected ? 1.0 : 0.0);
    m_fade->start();
}

// Depends on the text and the font set in the constructor: a 40 px wide label gives 40 + 2 * 14 =
// 68 px by 34.
QSize FilterChip::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 2 * kChipPadding, kChipHeight};
}

void FilterChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    // A 1 px pen is centred on its path, so the half pixel inset puts the outline on whole pixels
    // and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Border and fill trade places: at a fill of 0.25 the border is drawn with 0.75 and the
    // background with 0.25, while the text colour moves a quarter of the way to the accent.
    painter.setPen(QPen(withOpacity(palette.border, 1.0 - m_fill), 1));
    painter.setBrush(withOpacity(palette.accentSoft, m_fill));
    painter.drawRoundedRect(box, kChipRadius, kChipRadius);
    painter.setPen(lerpColor(palette.textPrimary, palette.accentStrong, m_fill));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

ChatFilterChips::ChatFilterChips(std::function<void(ChatsFilter)> onChosen, QWidget* parent) : QWidget(parent) {
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 4, 16, 8);
    row->setSpacing(kChipGap);
    for (const ChatsFilter filter : {ChatsFilter::all, ChatsFilter::unread, ChatsFilter::groups}) {
        auto* chip = new FilterChip(filter);
        // Each chip's connection keeps its own copy of the callback and its filter. It only
        // reports the choice; the highlight moves when the owner calls setSelected.
        connect(chip, &QAbstractButton::clicked, this, [onChosen, filter] { onChosen(filter); });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    // The stretch takes the spare width, so the chips stay together at the left.
    row->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the strip. setWidget also turns on the strip's background
    // filling, so the call that turns it off below has to come after this one.
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    // The 12 px are the row's top and bottom margins, 4 + 8, which makes 46 px in all. Change them
    // together.
    scroll->setFixedHeight(kChipHeight + 12);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Must run before the chips show any label, and again when the language changes. A chip's width
// follows its text, so the layout is told to ask for the size again.
void ChatFilterChips::setTexts(const AppLocalizations& texts) {
    for (FilterChip* chip : m_chips) {
        chip->setText(filterLabel(texts, chip->filter()));
        chip->setAccessibleName(chip->text());
        chip->updateGeometry();
    }
}

// Each chip has a different filter, so one at most ends up selected, and the chips that already
// have the right state return at once.
void ChatFilterChips::setSelected(ChatsFilter filter) {
    for (FilterChip* chip : m_chips) {
        chip->setSelected(chip->filter() == filter);
    }
}

// Null when no chip has the filter; the loop variable hides the method's name inside the loop.
FilterChip* ChatFilterChips::chip(ChatsFilter filter) const {
    for (FilterChip* chip : m_chips) {
        if (chip->filter() == filter) {
            return chip;
        }
    }
    return nullptr;
}

// ---- Quick chats ------------------------------------------------------------------

QuickChatItem::QuickChatItem(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent)
    : TapTarget(parent),
      m_avatar(makeChatAvatar(std::move(mediaCache), kQuickAvatar, this)),
      m_label(new ThemedText(QString(), TextStyle(11, QFont::Medium), PaletteRole::textPrimary, this)) {
    setCursor(Qt::PointingHandCursor);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Integer division: inset is (47 - 39) / 2 = 4 and left is (56 - 47) / 2 = 4, which puts the
    // avatar at (8, 4).
    const int inset = (kRingSize - kQuickAvatar) / 2;
    const int left = (kQuickWidth - kRingSize) / 2;
    m_avatar->setGeometry(left + inset, inset, kQuickAvatar, kQuickAvatar);
    m_label->setGeometry(0, kRingSize + kQuickLabelGap, kQuickWidth, m_label->sizeHint().height());
    // sizeHint reads m_label, so the label must exist by now. The size is fixed here, and later
    // texts don't change it.
    setFixedSize(sizeHint());
}

// May be called again with another room, so it renews everything that depends on the room: object
// name, avatar, label and accessible name.
void QuickChatItem::setRoom(const AppLocalizations& texts, const ChatRoom& room) {
    const QString title = chatRoomTitle(texts, room);
    setObjectName(QStringLiteral("quickChat-%1").arg(room.id));
    showChatAvatar(*m_avatar, texts, room, true);
    // Only the first word fits under the avatar: "Ann Lee" shows "Ann". The full title stays in
    // the accessible name.
    m_label->setText(title.trimmed().split(QRegularExpression(QStringLiteral("\\s+"))).value(0));
    // Online is announced for a direct room with a peer; a group is never announced as online.
    const bool online = room.kind != ChatKind::group && room.peer && room.peer->online;
    setAccessibleName(online ? title + QStringLiteral(", ") + (isMongolian(texts) ? QStringLiteral("Онлайн") : QStringLiteral("Online"))
                             : title);
}

QSize QuickChatItem::sizeHint() const {
    return {kQuickWidth, kRingSize + kQuickLabelGap + m_label->sizeHint().height()};
}

void QuickChatItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    const QRectF ring((kQuickWidth - kRingSize) / 2.0, 0, kRingSize, kRingSize);
    // The ring is made of two discs: the gradient fills the whole circle, then the surface colour
    // covers all but the outer 2 px. The avatar is a child widget and paints over both afterwards.
    QLinearGradient gradient(ring.topLeft(), ring.bottomRight());
    gradient.setColorAt(0, palette.accent);
    gradient.setColorAt(1, palette.success);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(ring);
    painter.setBrush(palette.surface);
    painter.drawEllipse(ring.adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset));
    if (isPressed()) {
        painter.setBrush(withOpacity(palette.textPrimary, 0.08));
        painter.drawEllipse(ring);
    }
}

DashedRing dashedRingIn(const QSizeF& size) {
    DashedRing ring;
    // A stroke reaches half its width beyond its path, so the path is made smaller by one stroke:
    // a 43 px square gives a diameter of 41.5. The lower bound keeps tiny sizes from going
    // negative.
    ring.diameter = std::max<qreal>(0, std::min(size.width(), size.height()) - kRingStroke);
    const qreal circumference = std::numbers::pi * ring.diameter;
    // With no circumference the degrees per px below would divide by zero, so such a ring has no
    // dashes.
    if (circumference <= 0) {
        return ring;
    }
    const qreal degreesPerPx = 360 / circumference;
    // Only whole periods of dash and gap are kept. At a diameter of 41.5 the circumference is
    // about 130.4 px, and 130.4 / 9 gives 14 dashes; the remaining 4.4 px widen the gap after the
    // last one. The second dash starts at about 24.9 degrees and spans 13.8.
    const int periods = int(std::floor(circumference / (kRingDash + kRingGap)));
    for (int i = 0; i < periods; ++i) {
        ring.dashes.append({i * (kRingDash + kRingGap) * degreesPerPx, kRingDash * degreesPerPx});
    }
    return ring;
}

DashedRingPainter::DashedRingPainter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quickNewRing"));
    // The ring lies over the button, so it lets mouse events through; otherwise taps on it would
    // not reach the button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DashedRingPainter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DashedRing ring = dashedRingIn(size());
    const QRectF box(QPointF((width() - ring.diameter) / 2, (height() - ring.diameter) / 2), QSizeF(ring.diameter, ring.diameter));
    QPen pen(AppPalette::of(this).accent, kRingStroke);
    // The default square cap would lengthen each dash by half the stroke at both ends, turning 5
    // px dashes into 6.5 px and narrowing the gaps.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    for (const RingDash& dash : ring.dashes) {
        // Qt counts arcs in sixteenths of a degree.
        painter.drawArc(box, int(std::lround(dash.startDegrees * 16)), int(std::lround(dash.spanDegrees * 16)));
    }
}

QuickNewGroupButton::QuickNewGroupButton(QWidget* parent)
    : TapTarget(parent), m_ring(new DashedRingPainter(this)),
      m_label(new ThemedText(QString(), TextStyle(11, QFont::Medium), PaletteRole::textPrimary, this)) {
    setObjectName(QStringLiteral("quickNew"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    const int left = (kQuickWidth - kRingSize) / 2;
    const int inset = (kRingSize - kNewGroupCircle) / 2;
    // The label and overall size follow QuickChatItem's arithmetic so that the two line up in the
    // row; only the circle differs, 43 px with an inset of 2.
    m_ring->setGeometry(left + inset, inset, kNewGroupCircle, kNewGroupCircle);
    m_label->setGeometry(0, kRingSize + kQuickLabelGap, kQuickWidth, m_label->sizeHint().height());
    setFixedSize(sizeHint());
}

void QuickNewGroupButton::setTexts(const AppLocalizations& texts) {
    const bool mn = isMongolian(texts);
    m_label->setText(mn ? QStringLiteral("Групп") : QStringLiteral("Group"));
    setAccessibleName(mn ? QStringLiteral("Шинэ групп") : QStringLiteral("New group"));
    // Copies the accessible name, so it has to follow the line that sets it.
    setToolTip(accessibleName());
}

QSize QuickNewGroupButton::sizeHint() const {
    return {kQuickWidth, kRingSize + kQuickLabelGap + m_label->sizeHint().height()};
}

void QuickNewGroupButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    // The circle comes from the ring widget's geometry, so the press tint and the plus stay
    // centred in it if the ring is moved. The ring itself is a child and paints on top.
    const QRectF circle = QRectF(m_ring->geometry());
    if (isPressed()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(palette.textPrimary, 0.08));
        painter.drawEllipse(circle);
    }
    const QRectF plus(circle.center() - QPointF(kNewGroupPlus / 2.0, kNewGroupPlus / 2.0), QSizeF(kNewGroupPlus, kNewGroupPlus));
    paintAppIcon(painter, AppIcon::add, plus, palette.accent);
}

QuickChatsRow::QuickChatsRow(std::shared_ptr<CachedImageLoader> mediaCache, std::function<void(qint64 roomId)> onOpen,
                             std::function<void()> onNewGroup, QWidget* parent)
    : QWidget(parent), m_mediaCache(std::move(mediaCache)), m_onOpen(std::move(onOpen)), m_scroll(new QScrollArea(this)),
      m_strip(new QWidget), m_items(new QHBoxLayout(m_strip)), m_newGroup(new QuickNewGroupButton) {
    setObjectName(QStringLiteral("recentChatsSliver"));
    m_items->setContentsMargins(16, 6, 16, 10);
    m_items->setSpacing(kQuickGap);
    // Tapping calls onNewGroup directly; the button takes no part in the room ids or in m_shown.
    m_newGroup->setOnTap(std::move(onNewGroup));
    // The button holds index 0 and the stretch stays last. setRooms counts on this order when it
    // inserts items between them.
    m_items->addWidget(m_newGroup);
    m_items->addStretch(1);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_strip);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    // As with the chips, this must follow setWidget, which turns background filling on.
    m_strip->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(this);
    // The bottom 1 px is kept free of the scroll area, because paintEvent draws the dividing line
    // there and a child would cover it.
    layout->setContentsMargins(0, 0, 0, 1);
    layout->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void QuickChatsRow::setRooms(const AppLocalizations& texts, const QList<ChatRoom>& rooms) {
    const QList<ChatRoom> picked = pickQuickChats(rooms);
    // Items are made only when there are more rooms than before and are not deleted when there are
    // fewer; the loop below hides the surplus.
    while (m_shown.size() < picked.size()) {
        auto* item = new QuickChatItem(m_mediaCache);
        // The room is looked up at tap time, since the same item may stand for another room after
        // the next setRooms. An id captured here would go stale.
        item->setOnTap([this, item] {
            const qsizetype at = m_shown.indexOf(item);
            if (at >= 0 && at < m_roomIds.size()) {
                m_onOpen(m_roomIds[at]);
            }
        });
        // After the new group button, which always comes first.
        m_items->insertWidget(int(m_shown.size()) + 1, item);
        // Appended after the insertion, because the insertion index is computed from the old size:
        // with two items shown, the third goes to index 3, before the stretch.
        m_shown.append(item);
    }
    // Rebuilt together with the items. The used ones are the first picked.size(), so m_roomIds[i]
    // belongs to m_shown[i], which the tap handler relies on.
    m_roomIds.clear();
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const bool used = i < picked.size();
        m_shown[i]->setVisible(used);
        if (used) {
            m_shown[i]->setRoom(texts, picked[i]);
            m_roomIds.append(picked[i].id);
        }
    }
    m_newGroup->setTexts(texts);
    setAccessibleName(isMongolian(texts) ? QStringLiteral("Сүүлийн") : QStringLiteral("Recent"));
    // With no chats picked the whole row disappears, the new group button included.
    setVisible(!picked.isEmpty());
    const int itemHeight = m_shown.isEmpty() ? 0 : m_shown.first()->sizeHint().height();
    // The 16 px are the strip's vertical margins, 6 + 10, and the extra 1 px on the row is for the
    // dividing line. The items share one height, so the first can speak for all.
    m_scroll->setFixedHeight(itemHeight + 16);
    setFixedHeight(m_scroll->height() + 1);
}

QList<qint64> QuickChatsRow::shownRoomIds() const {
    return m_roomIds;
}

void QuickChatsRow::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), AppPalette::of(this).border);
}

} // namespace ravolin
