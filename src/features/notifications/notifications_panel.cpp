#include "features/notifications/notifications_panel.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/app_style.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/divider.h"
#include "core/ui/empty_state.h"
#include "core/ui/list_section_row.h"
#include "core/ui/navigation.h"
#include "core/ui/page_header_bar.h"
#include "core/ui/person_tile.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/shadow_painter.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "core/ui/unread_badge.h"
#include "core/ui/user_avatar.h"
#include "features/calls/call_peer_avatar.h"
#include "features/calls/call_providers.h"
#include "features/calls/call_texts.h"
#include "features/calls/missed_calls.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/media/media_cache_manager.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

namespace ravolin {

namespace {

// The window width from which the panel is a card over the page below.
constexpr int kWideWidth = 1100;
// The card: its widest, the room kept above and below it, its height bounds, its corners.
constexpr int kCardMaxWidth = 440;
constexpr int kCardVerticalRoom = 96;
constexpr int kCardMinHeight = 320;
constexpr int kCardMaxHeight = 720;
constexpr qreal kCardRadius = 24;
// The gap kept between the card and the window's sides on a window barely wide enough.
constexpr int kCardSideRoom = 24;
// The tiles' avatar, the missed-call mark and the friend-requests square.
constexpr int kAvatarSize = 43;
constexpr int kMissedMarkSize = 16;
constexpr qreal kRequestsSquareRadius = 12;
constexpr int kRequestsIconSize = 22;
// The highlighted tiles' corners and how far they stay from the list's sides.
constexpr qreal kTileRadius = 16;
constexpr int kTileInset = 8;
// How strongly a highlighted tile is tinted with the soft accent.
constexpr qreal kHighlightOpacity = 0.55;

QString pick(const QWidget* widget, const QString& english, const QString& mongolian) {
    return localizedText(widget, english, mongolian);
}

// A tile's frame: the soft accent behind unread chats and missed calls, nothing behind
// the requests.
class TileFrame final : public QWidget {
public:
    TileFrame(QWidget* tile, bool highlighted) : m_highlighted(highlighted) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kTileInset, 2, kTileInset, 2);
        layout->addWidget(tile);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_highlighted) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(kTileInset, 2, -kTileInset, -2), kTileRadius, kTileRadius);
        painter.fillPath(shape, withOpacity(AppPalette::of(this).accentSoft, kHighlightOpacity));
    }

private:
    bool m_highlighted;
};

// The friend requests' leading mark: a person with a plus in a rounded square.
class RequestsMark final : public QWidget {
public:
    RequestsMark() { setFixedSize(kAvatarSize, kAvatarSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppPalette& palette = AppPalette::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), kRequestsSquareRadius, kRequestsSquareRadius);
        painter.fillPath(square, palette.accentSoft);
        const qreal inset = (kAvatarSize - kRequestsIconSize) / 2.0;
        paintAppIcon(painter, AppIcon::personAdd, QRectF(inset, inset, kRequestsIconSize, kRequestsIconSize), palette.accent);
    }
};

QWidget* missedCallLine(const QString& summary) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new AppIconView(AppIcon::missedCall, kMissedMarkSize, PaletteRole::danger));
    row->addWidget(PersonTile::subtitleText(summary), 1);
    return line;
}

} // namespace

NotificationsPanel::NotificationsPanel(QWidget* parent) : ConsumerWidget(parent), m_rooms(this, [this] { requestRebuild(); }) {
    setObjectName(QStringLiteral("notificationsPanel"));
    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] { close(); }, RvIconButtonVariant::outlined);
    m_back->setObjectName(QStringLiteral("notificationsBack"));
    m_close = new RvIconButton(AppIcon::close, QString(), [this] { close(); }, RvIconButtonVariant::outlined);
    m_close->setObjectName(QStringLiteral("notificationsClose"));
    m_header = new PageHeaderBar(QString(), QString(), {m_close}, m_back);

    m_count = new ThemedText(QString(), TextTheme::app().labelLarge, PaletteRole::textSecondary);
    m_count->setObjectName(QStringLiteral("notificationsCount"));
    m_markAllRead = new QPushButton;
    m_markAllRead->setObjectName(QStringLiteral("markAllRead"));
    setButtonVariant(m_markAllRead, ButtonVariant::text);
    connect(m_markAllRead, &QPushButton::clicked, this,
            [this] { detach(markAllRead(), QStringLiteral("notifications not marked read")); });
    m_countRow = new QWidget;
    auto* countLine = new QHBoxLayout(m_countRow);
    countLine->setContentsMargins(20, 0, 12, 4);
    countLine->addWidget(m_count, 1);
    countLine->addWidget(m_markAllRead);

    m_tiles = new QWidget;
    m_tileColumn = new QVBoxLayout(m_tiles);
    m_tileColumn->setContentsMargins(0, 0, 0, 8);
    m_tileColumn->setSpacing(0);
    m_tileColumn->addStretch(1);
    m_list = new QScrollArea;
    m_list->setObjectName(QStringLiteral("notificationsList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list shows the panel's own surface, and the card's border, through it.
    QPalette clear = m_list->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    m_list->viewport()->setAutoFillBackground(false);
    m_tiles->setAutoFillBackground(false);
    m_list->setWidget(m_tiles);
    m_empty = new EmptyState(AppIcon::bell, QString());
    m_empty->setObjectName(QStringLiteral("notificationsEmpty"));

    m_settings = new ListSectionRow(AppIcon::settings, QString());
    m_settings->setObjectName(QStringLiteral("notificationSettings"));
    m_settings->setOnTap([this] { openSettings(); });

    m_page = new QWidget(this);
    auto* column = new QVBoxLayout(m_page);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_countRow);
    column->addWidget(m_list, 1);
    column->addWidget(m_empty, 1);
    column->addWidget(new Divider);
    column->addWidget(m_settings);

    // Opening the panel reads the missed calls again, once its first frame is up.
    QTimer::singleShot(0, this, [this] { container().invalidate(missedCallsProvider); });
    rebuildNow();
}

bool NotificationsPanel::isWide() const {
    return window()->width() >= kWideWidth;
}

bool NotificationsPanel::canMarkAllRead() const {
    const auto has = [this](AppNotificationKind kind) {
        return std::any_of(m_items.begin(), m_items.end(), [kind](const ActivityItem& item) { return item.kind == kind; });
    };
    return (m_rooms.repository() && has(AppNotificationKind::unreadChats)) || has(AppNotificationKind::missedCall);
}

void NotificationsPanel::rebuild() {
    m_rooms.follow(watch(chatRepositoryProvider));
    const ActivityInputs inputs = watchActivityInputs(consumer());
    const bool callsCanStart = watch(callControllerProvider) != nullptr && !watch(callActiveProvider);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const Timestamp now = Timestamp::fromDateTime(read(clockProvider)->now());
    m_items = buildActivityItems(inputs, appLocalizationsOf(this), m_rooms.repository().get(), now);
    showTexts();
    showItems(callsCanStart);
    layOut();
}

bool NotificationsPanel::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

void NotificationsPanel::showTexts() {
    m_header->setTitle(pick(this, QStringLiteral("Notifications"), QStringLiteral("Мэдэгдэл")));
    m_header->setEyebrow(pick(this, QStringLiteral("Activity"), QStringLiteral("Үйл ажиллагаа")));
    const QString closeLabel = pick(this, QStringLiteral("Close notifications"), QStringLiteral("Мэдэгдлийг хаах"));
    m_close->setToolTip(closeLabel);
    m_close->setAccessibleName(closeLabel);
    const QString backLabel = pick(this, QStringLiteral("Back"), QStringLiteral("Буцах"));
    m_back->setToolTip(backLabel);
    m_back->setAccessibleName(backLabel);
    const bool wide = isWide();
    m_back->setVisible(!wide);
    m_close->setVisible(wide);
    m_count->setText(QString::number(m_items.size()) + pick(this, QStringLiteral(" unread"), QStringLiteral(" уншаагүй")));
    m_markAllRead->setText(pick(this, QStringLiteral("Mark all read"), QStringLiteral("Бүгдийг уншсан")));
    m_empty->setTitle(pick(this, QStringLiteral("You are all caught up"), QStringLiteral("Бүх мэдэгдэл уншсан")));
    m_settings->setTitle(pick(this, QStringLiteral("Notification settings"), QStringLiteral("Мэдэгдлийн тохиргоо")));
}

void NotificationsPanel::showItems(bool callsCanStart) {
    const bool empty = m_items.isEmpty();
    m_countRow->setVisible(!empty);
    m_markAllRead->setVisible(canMarkAllRead());
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    const bool mongolian = isMongolian(appLocalizationsOf(this));
    if (m_items == m_shownItems && callsCanStart == m_shownCallsCanStart && mongolian == m_shownMongolian &&
        m_tileColumn->count() > 1) {
        return;
    }
    m_shownItems = m_items;
    m_shownCallsCanStart = callsCanStart;
    m_shownMongolian = mongolian;
    // A tile may be the one whose tap led here: it goes once the tap is done.
    while (m_tileColumn->count() > 1) {
        QLayoutItem* item = m_tileColumn->takeAt(0);
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        m_tileColumn->insertWidget(int(i), makeTile(m_items[i], callsCanStart));
    }
}

QWidget* NotificationsPanel::makeTile(const ActivityItem& item, bool callsCanStart) {
    const QDateTime now = read(clockProvider)->now();
    PersonTileParts parts;
    parts.title = item.title;
    if (item.time) {
        parts.trailingText = formatChatTime(item.time->toDateTime(), now);
    }
    switch (item.kind) {
    case AppNotificationKind::unreadChats: {
        parts.leading = new ProfileAvatar(read(mediaCacheManagerProvider), item.id.value_or(0), item.title, kAvatarSize);
        parts.subtitle = PersonTile::subtitleText(item.subtitle);
        parts.badge = new UnreadBadge(int(item.count));
        break;
    }
    case AppNotificationKind::friendRequests:
        parts.leading = new RequestsMark;
        parts.subtitle = PersonTile::subtitleText(item.subtitle);
        break;
    case AppNotificationKind::missedCall: {
        const DirectCallLogEntry& entry = *item.call;
        const bool deleted = entry.peer.deleted;
        auto* avatar = new UserAvatar(entry.peer.userId, deleted ? QString() : item.title, kAvatarSize);
        if (!deleted) {
            avatar->setPhoto(callPeerAvatarImage(container(), entry.peer));
        }
        parts.leading = avatar;
        parts.subtitle = missedCallLine(item.subtitle);
        const QString label = pick(this, QStringLiteral("Call ") + item.title + QStringLiteral(" back"),
                                   QStringLiteral("Буцааж залгах: ") + item.title);
        std::function<void()> run;
        if (callsCanStart && !deleted) {
            run = [this, entry] { detach(callBack(entry), QStringLiteral("missed call not called back")); };
        }
        auto* callBackButton = new RvIconButton(entry.call.kind == CallKind::video ? AppIcon::videoCall : AppIcon::call, label,
                                                std::move(run), RvIconButtonVariant::primarySoft);
        callBackButton->setObjectName(QStringLiteral("notificationCallBack-") + entry.call.id);
        callBackButton->setAccessibleName(label);
        parts.trailing = callBackButton;
        break;
    }
    }
    auto* tile = new PersonTile(parts);
    tile->setObjectName(QStringLiteral("notification-") + activityItemKey(item));
    tile->setOnTap([this, item] { openItem(item); });
    return new TileFrame(tile, item.kind != AppNotificationKind::friendRequests);
}

QRect NotificationsPanel::cardRect() const {
    if (!isWide()) {
        return rect();
    }
    const int cardWidth = std::min(kCardMaxWidth, width() - 2 * kCardSideRoom);
    const int maxHeight = std::clamp(height() - kCardVerticalRoom, kCardMinHeight, kCardMaxHeight);
    // The card shrinks to its content: the fixed parts and every tile, or the empty state.
    const int listHeight = m_items.isEmpty() ? m_empty->sizeHint().height() : m_tiles->sizeHint().height();
    const int fixedHeight = m_page->layout()->contentsMargins().top() + m_page->layout()->contentsMargins().bottom() +
                            m_header->sizeHint().height() + (m_items.isEmpty() ? 0 : m_countRow->sizeHint().height()) +
                            1 + m_settings->heightForWidth(cardWidth);
    const int cardHeight = std::min(maxHeight, fixedHeight + listHeight);
    return QRect((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
}

void NotificationsPanel::layOut() {
    // Inside the card's 1 px border.
    m_page->setGeometry(isWide() ? cardRect().adjusted(1, 1, -1, -1) : rect());
    update();
}

void NotificationsPanel::resizeEvent(QResizeEvent*) {
    // Crossing the wide width swaps the back control and the close button.
    requestRebuild();
    layOut();
}

void NotificationsPanel::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    if (!isWide()) {
        painter.fillRect(rect(), palette.surface);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintBoxShadow(painter, card, kCardRadius, softShadow(palette.shadow));
    QPainterPath shape;
    shape.addRoundedRect(card, kCardRadius, kCardRadius);
    painter.fillPath(shape, palette.surface);
    painter.setPen(QPen(palette.border, 1));
    painter.drawPath(shape);
}

// The card takes the presses on it; those beside it go on to the barrier below.
void NotificationsPanel::mousePressEvent(QMouseEvent* event) {
    event->setAccepted(cardRect().contains(event->position().toPoint()));
}

void NotificationsPanel::mouseReleaseEvent(QMouseEvent* event) {
    event->setAccepted(cardRect().contains(event->position().toPoint()));
}

void NotificationsPanel::close() {
    read(navigationProvider).pop();
}

void NotificationsPanel::openItem(const ActivityItem& item) {
    switch (item.kind) {
    case AppNotificationKind::unreadChats:
        read(navigationProvider).go(QStringLiteral("/home/chats/room?id=") + QString::number(item.id.value_or(0)));
        return;
    case AppNotificationKind::friendRequests:
        read(navigationProvider).go(QStringLiteral("/home/me/requests"));
        return;
    case AppNotificationKind::missedCall:
        openMissedCall(*item.call);
        return;
    }
}

void NotificationsPanel::openMissedCall(const DirectCallLogEntry& entry) {
    detach(read(missedCallReadMarksProvider.notifier()).markRead(entry.call.id), QStringLiteral("missed call not marked read"));
    read(navigationProvider).go(QStringLiteral("/home/chats/room?id=") + QString::number(entry.call.roomId));
}

QCoro::Task<> NotificationsPanel::callBack(DirectCallLogEntry entry) {
    const std::shared_ptr<CallController> calls = read(callControllerProvider);
    if (!calls || read(callActiveProvider) || entry.peer.deleted) {
        co_return;
    }
    co_await lifetime().guard(calls->startCall(entry.call.kind, entry.peer, entry.call.roomId));
    // A call that was not placed leaves the missed call unread.
    if (calls->call()) {
        co_await lifetime().guard(read(missedCallReadMarksProvider.notifier()).markRead(entry.call.id));
    }
}

QCoro::Task<> NotificationsPanel::markAllRead() {
    QList<QDateTime> callTimes;
    bool chatsUnread = false;
    for (const ActivityItem& item : std::as_const(m_items)) {
        if (item.kind == AppNotificationKind::missedCall && item.call && item.call->call.createdAt) {
            callTimes.append(*item.call->call.createdAt);
        }
        chatsUnread = chatsUnread || item.kind == AppNotificationKind::unreadChats;
    }
    const std::shared_ptr<ChatRepository> repository = m_rooms.repository();
    if (!callTimes.isEmpty()) {
        const QDateTime latest = *std::max_element(callTimes.begin(), callTimes.end());
        const QDateTime now = read(clockProvider)->now();
        // A call stamped ahead of this device's clock is covered too.
        const Timestamp until = Timestamp::fromDateTime(latest > now ? latest : now);
        co_await lifetime().guard(read(missedCallReadMarksProvider.notifier()).markAllRead(until));
    }
    if (!repository || !chatsUnread) {
        co_return;
    }
    try {
        co_await lifetime().guard(repository->markAllRead());
    } catch (const LifetimeEnded&) {
        throw;
    } catch (...) {
        const AppLocalizations& texts = appLocalizationsOf(this);
        showToast(this, errorMessage(texts, std::current_exception()).value_or(genericErrorText(texts)), true);
    }
}

void NotificationsPanel::openSettings() {
    if (isWide()) {
        read(navigationProvider).go(QStringLiteral("/home/me/settings?section=notifications"));
    } else {
        read(navigationProvider).push(QStringLiteral("/home/notifications/settings"));
    }
}

} // namespace ravolin
