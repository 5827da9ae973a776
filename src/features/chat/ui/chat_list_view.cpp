/*
 * Shows the rooms as a scrolled column of an optional header, rows of one fixed height and an
 * optional footer. ChatListView keeps a pool of ChatListTile widgets and hands them to the rows in
 * sight. All of this happens in arrange, which runs again after model changes, scrolling, resizing
 * and focus changes. A tile skips its work when it is given the entry it already shows. The
 * keyboard's current row is kept as a room id, so it stays with its room when rows move.
 */
#include "features/chat/ui/chat_list_view.h"

#include "core/l10n/app_localizations.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/ui/app_icon.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/themed_text.h"
#include "core/ui/unread_badge.h"
#include "features/calls/live_call_indicator.h"
#include "features/chat/ui/chat_avatar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace ravolin {

namespace {

// A tile's padding, the avatar and the gaps between its parts.
constexpr int kSidePadding = 16;
constexpr int kAvatarSize = 43;
constexpr int kAvatarGap = 12;
constexpr int kPartGap = 6;
constexpr int kLineGap = 3;
constexpr int kMutedIcon = 14;
constexpr int kLiveCallMark = 14;
// Opacity of the hover, current and pressed fills.
constexpr double kHoverOpacity = 0.04;
constexpr double kCurrentOpacity = 0.07;
constexpr double kPressedOpacity = 0.1;

} // namespace

ChatListTile::ChatListTile(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent)
    : TapTarget(parent),
      m_avatar(makeChatAvatar(std::move(mediaCache), kAvatarSize, this)),
      m_title(new ThemedText(QString(), TextStyle(14, QFont::Bold), PaletteRole::textPrimary, this)),
      m_liveCall(new LiveCallIndicator(this)),
      m_muted(new AppIconView(AppIcon::mutedBell, kMutedIcon, PaletteRole::textSecondary, this)),
      m_time(new ThemedText(QString(), TextStyle(11, QFont::DemiBold), PaletteRole::textSecondary, this)),
      m_subtitle(new ThemedText(QString(), TextStyle(12, QFont::Medium), PaletteRole::textSecondary, this)),
      m_badgeHolder(new QWidget(this)),
      m_badge(new UnreadBadge(0, false, m_badgeHolder)) {
    // The list itself holds the keyboard focus and moves the current row, so its tiles must not
    // take the focus from it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void ChatListTile::bind(const AppLocalizations& texts, const ChatListEntry& entry) {
    // arrange binds the tiles in sight at every scroll step, so an equal entry has to cost no more
    // than this comparison.
    if (m_entry == entry) {
        return;
    }
    m_entry = entry;
    const QString id = QString::number(entry.room.id);
    setObjectName(QStringLiteral("room-") + id);
    m_muted->setObjectName(QStringLiteral("muted-") + id);
    m_badgeHolder->setObjectName(QStringLiteral("unread-") + id);
    showChatAvatar(*m_avatar, texts, entry.room, true);
    m_title->setText(entry.title);
    m_liveCall->setCall(texts, entry.room.id, entry.liveCall);
    m_muted->setVisible(entry.muted);
    m_muted->setAccessibleName(isMongolian(texts) ? QStringLiteral("Дуугүй") : QStringLiteral("Muted"));
    m_time->setText(entry.time);
    m_time->setVisible(!entry.time.isEmpty());
    m_subtitle->setText(entry.subtitle);
    m_subtitle->setItalic(entry.typing || entry.subtitleItalic);
    m_subtitle->setRole(entry.typing ? PaletteRole::accent : PaletteRole::textSecondary);
    // The count is 64 bits wide and is capped before the cast, as a larger one would not fit into
    // an int.
    m_badge->setCount(int(std::min<qint64>(entry.unread, std::numeric_limits<int>::max())));
    m_badgeHolder->setVisible(entry.unread > 0);
    setAccessibleName(entry.title);
    // Called directly because new texts change the size hints without resizing the tile, so no
    // resizeEvent would come.
    arrange();
    update();
}

void ChatListTile::setCurrent(bool current) {
    if (current != m_current) {
        m_current = current;
        update();
    }
}

void ChatListTile::resizeEvent(QResizeEvent*) {
    arrange();
}

void ChatListTile::arrange() {
    const int rowHeight = height();
    m_avatar->setGeometry(kSidePadding, (rowHeight - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
    const int left = kSidePadding + kAvatarSize + kAvatarGap;
    const int right = width() - kSidePadding;
    const int titleHeight = m_title->sizeHint().height();
    const int subtitleHeight = m_subtitle->sizeHint().height();
    // Centres the two lines as one block: in a height of 70 with lines of 18 and 16, top is (70 -
    // 18 - 3 - 16) / 2 = 16.
    const int top = (rowHeight - titleHeight - kLineGap - subtitleHeight) / 2;

    // isVisibleTo asks whether the label would show if the tile did. isVisible would be false for
    // every part while the tile is still hidden, and the space would be missing.
    const int timeWidth = m_time->isVisibleTo(this) ? m_time->sizeHint().width() : 0;
    if (timeWidth > 0) {
        m_time->setGeometry(right - timeWidth, top, timeWidth, titleHeight);
    }
    const int liveSpace = m_liveCall->isVisibleTo(this) ? kPartGap + kLiveCallMark : 0;
    const int mutedSpace = m_muted->isVisibleTo(this) ? kPartGap + kMutedIcon : 0;
    // The time and the marks keep their space and the title gives way. In a tile 300 wide, left is
    // 71 and right is 284; a time of 40 leaves 284 - 71 - 46 = 167, and the muted icon brings that
    // down to 147.
    const int titleRoom = std::max(0, right - left - (timeWidth > 0 ? timeWidth + kPartGap : 0) - liveSpace - mutedSpace);
    // No wider than its text, so that the marks follow right after a short title.
    const int titleWidth = std::min(titleRoom, m_title->sizeHint().width());
    m_title->setGeometry(left, top, titleWidth, titleHeight);
    if (liveSpace > 0) {
        m_liveCall->move(left + titleWidth + kPartGap, top + (titleHeight - kLiveCallMark) / 2);
    }
    if (mutedSpace > 0) {
        // liveSpace moves the icon past the live call mark when both show, and is 0 otherwise.
        m_muted->move(left + titleWidth + liveSpace + kPartGap, top + (titleHeight - kMutedIcon) / 2);
    }

    const int secondTop = top + titleHeight + kLineGap;
    const QSize badge = m_badgeHolder->isVisibleTo(this) ? m_badge->sizeHint() : QSize(0, 0);
    if (!badge.isEmpty()) {
        m_badgeHolder->setGeometry(right - badge.width(), secondTop + (subtitleHeight - badge.height()) / 2, badge.width(),
                                   badge.height());
        // Relative to the holder, which carries the badge along when it is moved or hidden.
        m_badge->setGeometry(0, 0, badge.width(), badge.height());
    }
    m_subtitle->setGeometry(left, secondTop, std::max(0, right - left - (badge.width() > 0 ? badge.width() + kPartGap : 0)),
                            subtitleHeight);
}

void ChatListTile::paintEvent(QPaintEvent*) {
    // The strongest state wins: pressed before current, current before hover.
    const double opacity = isPressed() ? kPressedOpacity : m_current ? kCurrentOpacity : underMouse() ? kHoverOpacity : 0;
    if (opacity == 0) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(AppPalette::of(this).textPrimary, opacity));
}

void ChatListTile::enterEvent(QEnterEvent* event) {
    // The hover fill is read from underMouse() while painting, so entering and leaving must each
    // ask for a repaint.
    update();
    TapTarget::enterEvent(event);
}

void ChatListTile::leaveEvent(QEvent* event) {
    update();
    TapTarget::leaveEvent(event);
}

ChatListView::ChatListView(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent)
    : QAbstractScrollArea(parent), m_mediaCache(std::move(mediaCache)) {
    setObjectName(QStringLiteral("chatList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
}

void ChatListView::setModel(ChatListModel* model) {
    if (m_model) {
        // Without this, changes of the former model would still call arrange on this view.
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    // These two signals share one member pointer type and fit in a loop; rowsMoved has other
    // parameters and is connected by itself.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(m_model, signal, this, [this] { arrange(); });
    }
    connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { arrange(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { arrange(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { arrange(); });
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { arrange(); });
    arrange();
}

// header must not be null. It becomes a child of the viewport, which then owns it.
void ChatListView::setHeader(QWidget* header) {
    m_header = header;
    header->setParent(viewport());
    header->installEventFilter(this);
    // Placed before it shows, so that showing does not size it to its size hint first.
    arrange();
    header->show();
}

// footer must not be null. It is not shown here: when it is shown or hidden later, eventFilter
// notices and has the list arranged again.
void ChatListView::setFooter(QWidget* footer) {
    m_footer = footer;
    footer->setParent(viewport());
    footer->installEventFilter(this);
    arrange();
}

void ChatListView::setOnOpen(std::function<void(qint64 roomId)> onOpen) {
    m_onOpen = std::move(onOpen);
}

// Finds only rooms that have a tile on screen. Spare tiles keep their last entry while hidden, so
// without the visibility check a room out of sight could be matched.
ChatListTile* ChatListView::tileFor(qint64 roomId) const {
    for (ChatListTile* tile : m_tiles) {
        if (tile->isVisible() && tile->entry() && tile->entry()->room.id == roomId) {
            return tile;
        }
    }
    return nullptr;
}

int ChatListView::headerHeight() const {
    if (!m_header) {
        return 0;
    }
    const int width = viewport()->width();
    return m_header->hasHeightForWidth() ? m_header->heightForWidth(width) : m_header->sizeHint().height();
}

void ChatListView::arrange() {
    // Setting the scroll range below can change the value, which calls scrollContentsBy and so
    // arrange again. The flag ends that inner call, and the outer one goes on with the new value.
    if (m_arranging) {
        return;
    }
    m_arranging = true;
    const int width = viewport()->width();
    const int viewHeight = viewport()->height();
    const int rows = m_model ? m_model->rowCount() : 0;
    const int header = headerHeight();
    const int rowsHeight = rows * kRowHeight;
    const bool footerShown = m_footer && !m_footer->isHidden();
    // The footer fills what the rows leave free: in a view of 600 with a header of 50 and rows
    // taking 210, it gets 340, or its size hint if that is larger.
    const int footerHeight = footerShown ? std::max(m_footer->sizeHint().height(), viewHeight - header - rowsHeight) : 0;
    const int content = header + rowsHeight + footerHeight;
    verticalScrollBar()->setPageStep(viewHeight);
    verticalScrollBar()->setRange(0, std::max(0, content - viewHeight));
    // Read only after setRange, which may have pulled the value back because the content got
    // shorter.
    const int offset = verticalScrollBar()->value();

    if (m_header) {
        m_header->setGeometry(0, -offset, width, header);
    }
    if (footerShown) {
        m_footer->setGeometry(0, header + rowsHeight - offset, width, footerHeight);
    }

    // Only the rows in sight get a tile; tiles of rows that left are reused.
    const int first = std::max(0, (offset - header) / kRowHeight);
    // With rows of 70, a header of 50, an offset of 260 and a view of 300, first is 210 / 70 = 3
    // and last is 510 / 70 = 7. An empty model gives last = -1, so the loop does not run.
    const int last = std::min(rows - 1, (offset + viewHeight - header) / kRowHeight);
    // Outside a localizations scope no row can be given its texts, so the tiles are all hidden
    // while header and footer are still placed.
    const AppLocalizations* texts = LocalizationsScope::find(this) ? &appLocalizationsOf(this) : nullptr;
    int used = 0;
    for (int row = first; texts && row <= last; ++row, ++used) {
        if (used == m_tiles.size()) {
            auto* tile = new ChatListTile(m_mediaCache, viewport());
            // Reads the entry at the tap and captures no room id, because the same tile serves
            // other rooms after scrolling.
            tile->setOnTap([this, tile] {
                if (tile->entry() && m_onOpen) {
                    m_onOpen(tile->entry()->room.id);
                }
            });
            m_tiles.append(tile);
        }
        ChatListTile* tile = m_tiles[used];
        const ChatListEntry& entry = m_model->itemAt(row);
        tile->bind(*texts, entry);
        // The current row is marked only while the list has the focus; m_current itself outlives
        // the loss of focus.
        tile->setCurrent(m_current == entry.room.id && hasFocus());
        tile->setGeometry(0, header + row * kRowHeight - offset, width, kRowHeight);
        tile->show();
    }
    // Left-over tiles are kept for later, so the pool grows to the largest number of rows seen at
    // once.
    for (int spare = used; spare < m_tiles.size(); ++spare) {
        m_tiles[spare]->hide();
    }
    m_arranging = false;
}

void ChatListView::moveCurrent(int step) {
    const int rows = m_model ? m_model->rowCount() : 0;
    if (rows == 0) {
        return;
    }
    const int at = m_current ? m_model->rowOf(*m_current) : -1;
    // With no current row, or one whose room has left the list, Down starts at the first row and
    // Up at the last. Otherwise the step stops at the ends: Down on row 4 of 0..4 stays there.
    const int next = std::clamp(at < 0 ? (step > 0 ? 0 : rows - 1) : at + step, 0, rows - 1);
    m_current = m_model->itemAt(next).room.id;
    // Keep the current row in sight.
    const int top = headerHeight() + next * kRowHeight;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + kRowHeight > bar->value() + viewport()->height()) {
        // Scrolls just far enough to bring the row's lower edge in: with a row from 400 to 470 in
        // a view of 300, the value becomes 170.
        bar->setValue(top + kRowHeight - viewport()->height());
    }
    // Needed even when the scroll bar did not move, since the mark still has to pass to another
    // tile.
    arrange();
}

void ChatListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down: moveCurrent(1); break;
    case Qt::Key_Up: moveCurrent(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The current room may have left the model since it was chosen, so it is looked up before
        // it is opened.
        if (m_current && m_model->rowOf(*m_current) >= 0 && m_onOpen) {
            m_onOpen(*m_current);
        }
        break;
    case Qt::Key_Home: verticalScrollBar()->setValue(0); break;
    case Qt::Key_End: verticalScrollBar()->setValue(verticalScrollBar()->maximum()); break;
    // Returns before accept(), which leaves the fate of other keys to the base class.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void ChatListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    arrange();
}

void ChatListView::scrollContentsBy(int, int) {
    // The distances are not needed, as arrange places everything from the scroll bar's value.
    arrange();
}

bool ChatListView::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == m_header || watched == m_footer) &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        // Queued, so that the list is arranged after the header or footer has finished with the
        // event and not in the middle of it. The event itself goes on as usual.
        QMetaObject::invokeMethod(this, [this] { arrange(); }, Qt::QueuedConnection);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool ChatListView::event(QEvent* event) {
    // arrange asks hasFocus() for the current row's mark, so a focus change has to run it again.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut || event->type() == QEvent::LanguageChange) {
        arrange();
    }
    return QAbstractScrollArea::event(event);
}

} // namespace ravolin
