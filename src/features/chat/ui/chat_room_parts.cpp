/*
 * Widgets that surround the messages of a chat room: a flat icon button, the tappable title, the
 * overflow menu, the reply bar, the notice bar and the empty conversation. Their constructors
 * build the layout with empty texts, and a later setter fills in the room, message or language, so
 * a setter has to run before a widget shows anything useful. The setters can be called again
 * whenever the data changes; they update the same labels, while the menu rebuilds its entries.
 * Choices go back to the owner through callbacks, and colours are looked up in the palette while
 * painting.
 */
#include "features/chat/ui/chat_room_parts.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/themed_text.h"
#include "features/chat/ui/chat_avatar.h"
#include "features/chat/ui/chat_texts.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// The title's avatar, the gap after it, and the gap between title and status.
constexpr int kTitleAvatar = 43;
constexpr int kTitleGap = 12;
constexpr int kStatusGap = 2;
// The muted bell after the title.
constexpr int kMutedIcon = 14;
constexpr int kMutedGap = 4;
// The reply bar: corner radius, accent bar, icon sizes.
constexpr qreal kReplyRadius = 12;
constexpr qreal kReplyAccentBar = 3;
constexpr int kReplyIcon = 18;
// The empty conversation's avatar.
constexpr int kEmptyAvatar = 78;
// Opacity of a flat button's hover circle.
constexpr double kFlatHoverOpacity = 0.08;

// English is the fallback for whatever isMongolian does not accept.
QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

} // namespace

TextStyle secondaryTextStyle() {
    return TextTheme::app().bodySmall.withWeight(QFont::Medium).withSize(12);
}

// ---- FlatIconButton ---------------------------------------------------------------

FlatIconButton::FlatIconButton(AppIcon icon, int iconSize, const QString& tooltip, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_iconSize(iconSize) {
    // One text serves as tooltip and accessible name. The reply bar passes an empty one and sets
    // both later, once it has the language.
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize FlatIconButton::sizeHint() const {
    // Leaves 7 px around the icon on each side: an 18 px icon gives a 32 px button.
    const int side = m_iconSize + 14;
    return {side, side};
}

void FlatIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    // isDown() also covers a press from the keyboard, when the mouse is elsewhere. Hovering draws
    // the circle at 0.08 opacity, pressing at 0.16.
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(palette.textPrimary, kFlatHoverOpacity * (isDown() ? 2 : 1)));
        // The inset of 1 px keeps the smoothed edge of the circle inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const QRectF icon(QPointF(0, 0), QSizeF(m_iconSize, m_iconSize));
    // Moves the icon by the distance between the two centres: with 18 px in a 32 px button that is
    // 16 - 9 = 7 px both ways.
    paintAppIcon(painter, m_icon, icon.translated(QRectF(rect()).center() - icon.center()), palette.textSecondary);
}

void FlatIconButton::enterEvent(QEnterEvent* event) {
    // paintEvent reads the hover state from underMouse(), so entering and leaving both have to ask
    // for a repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void FlatIconButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

// ---- ChatRoomTitle ----------------------------------------------------------------

ChatRoomTitle::ChatRoomTitle(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent)
    : TapTarget(parent),
      m_avatar(makeChatAvatar(std::move(mediaCache), kTitleAvatar, this)),
      m_title(new ThemedText(QString(), TextStyle(15, QFont::ExtraBold), PaletteRole::textPrimary, this)),
      m_muted(new AppIconView(AppIcon::mutedBell, kMutedIcon, PaletteRole::textSecondary, this)),
      m_status(new ThemedText(QString(), TextStyle(11, QFont::DemiBold), PaletteRole::textSecondary, this)) {
    setObjectName(QStringLiteral("chatTitle"));
    m_title->setWordWrap(true);
    m_title->setMaxLines(2);
    // Lets the title take about the width of its text, so that the bell can follow it directly.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_muted->setObjectName(QStringLiteral("chatMuted"));
    m_status->setObjectName(QStringLiteral("chatStatus"));
    m_status->setWordWrap(true);
    m_status->setMaxLines(2);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTitleGap);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(kStatusGap);
    // This stretch and the one at the end centre the lines beside the avatar, whether or not the
    // status is shown.
    column->addStretch(1);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(kMutedGap);
    titleLine->addWidget(m_title, 0);
    titleLine->addWidget(m_muted, 0, Qt::AlignVCenter);
    // Takes up the spare width; without it the space would be shared out and the bell could drift
    // away from the title.
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    column->addWidget(m_status);
    column->addStretch(1);
    row->addLayout(column, 1);
}

void ChatRoomTitle::setRoom(const AppLocalizations& texts, const ChatRoom& room, bool muted, const std::optional<Status>& status) {
    showChatAvatar(*m_avatar, texts, room, true);
    m_title->setText(chatRoomTitle(texts, room));
    m_muted->setVisible(muted);
    m_muted->setAccessibleName(pick(texts, QStringLiteral("Muted"), QStringLiteral("Дуугүй")));
    // A hidden label gives up its place in the layout, so a room without a status has its title
    // centred alone. The old text stays in the label but is not seen.
    m_status->setVisible(status.has_value());
    if (status) {
        m_status->setText(status->text);
        m_status->setRole(status->role);
    }
    // The whole title is one tap target, so it carries the room's name for screen readers. This
    // has to follow setText above, as it reads the label.
    setAccessibleName(m_title->text());
}

// ---- RoomMenuButton ---------------------------------------------------------------

RoomMenuButton::RoomMenuButton(std::function<void(const QString& value)> onSelected, QWidget* parent)
    : QWidget(parent), m_menu(new QMenu(this)), m_onSelected(std::move(onSelected)) {
    m_button = new RvIconButton(AppIcon::more, QString(), [this] {
        // Opens the menu with its corner at the button's lower left. popup() returns at once, and
        // the choice arrives later through the action's signal.
        m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    }, RvIconButtonVariant::outlined, this);
    m_button->setObjectName(QStringLiteral("chatMenu"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
}

// Rebuilds the menu from nothing. blockedByMe matters only together with blocking: mute, blocking
// and blockedByMe without report give "mute" and "unblock".
void RoomMenuButton::setEntries(const AppLocalizations& texts, bool mute, bool blocking, bool blockedByMe, bool report) {
    // The menu owns the actions it made, so clearing deletes them and their connections; repeated
    // calls do not pile up handlers.
    m_menu->clear();
    const auto add = [this](const QString& value, const QString& label) {
        QAction* action = m_menu->addAction(label);
        action->setObjectName(value);
        // The value is captured by copy because the reference points to a temporary string that is
        // gone when the action fires. m_onSelected is called without a check, so it must hold a
        // function.
        connect(action, &QAction::triggered, this, [this, value] { m_onSelected(value); });
    };
    if (mute) {
        add(QStringLiteral("mute"), pick(texts, QStringLiteral("Mute"), QStringLiteral("Дуугүй болгох")));
    }
    if (blocking) {
        if (blockedByMe) {
            add(QStringLiteral("unblock"), pick(texts, QStringLiteral("Unblock"), QStringLiteral("Блокоос гаргах")));
        } else {
            add(QStringLiteral("block"), pick(texts, QStringLiteral("Block"), QStringLiteral("Блоклох")));
        }
    }
    if (report) {
        add(QStringLiteral("report"), pick(texts, QStringLiteral("Report"), QStringLiteral("Гомдол гаргах")));
    }
    // A menu with nothing to offer hides its button too, and a later call with entries brings it
    // back.
    setVisible(hasEntries());
}

bool RoomMenuButton::hasEntries() const {
    return !m_menu->actions().isEmpty();
}

// ---- ReplyBar ---------------------------------------------------------------------

ReplyBar::ReplyBar(std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent),
      m_title(new ThemedText(QString(), TextStyle(13, QFont::Bold), PaletteRole::textPrimary, this)),
      m_preview(new ThemedText(QString(), TextStyle(12), PaletteRole::textSecondary, this)),
      m_cancel(new FlatIconButton(AppIcon::close, kReplyIcon, QString(), this)) {
    setObjectName(QStringLiteral("replyBar"));
    m_preview->setWordWrap(true);
    m_preview->setMaxLines(2);
    m_cancel->setObjectName(QStringLiteral("cancelReply"));
    // Cancelling just calls the owner, which must pass a real function; the bar does not hide
    // itself here.
    connect(m_cancel, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] { onCancel(); });
    auto* row = new QHBoxLayout(this);
    // The right margin is smaller because the cancel button brings its own space: 6 px plus the 7
    // px around its icon is 13, close to the 14 on the left.
    row->setContentsMargins(14, 8, 6, 8);
    row->setSpacing(8);
    row->addWidget(new AppIconView(AppIcon::reply, kReplyIcon, PaletteRole::accent), 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(m_title);
    column->addWidget(m_preview);
    row->addLayout(column, 1);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
}

void ReplyBar::setMessage(const AppLocalizations& texts, const ChatRoom& room, const ChatMessage& message, qint64 myId) {
    const QString who = message.senderId == myId ? pick(texts, QStringLiteral("You"), QStringLiteral("Та"))
                                                 : memberDisplayName(texts, room, message.senderId);
    m_title->setText(pick(texts, QStringLiteral("Replying to "), QStringLiteral("Хариулт: ")) + who);
    // A missing text and an empty one are treated alike: both show a summary of the message's
    // media instead.
    const QString text = message.text.value_or(QString());
    m_preview->setText(text.isEmpty() ? mediaSummaryText(texts, mediaRefsOf(message.media)) : text);
    m_cancel->setToolTip(pick(texts, QStringLiteral("Cancel"), QStringLiteral("Болих")));
    m_cancel->setAccessibleName(m_cancel->toolTip());
}

void ReplyBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = AppPalette::of(this);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), kReplyRadius, kReplyRadius);
    // The clip rounds both fills. Without it the 3 px accent bar would stick out square at the
    // left corners; it is painted second so that the field colour does not cover it.
    painter.setClipPath(box);
    painter.fillRect(rect(), palette.fieldFill);
    painter.fillRect(QRectF(0, 0, kReplyAccentBar, height()), palette.accent);
}

// ---- ChatNoticeBar ----------------------------------------------------------------

ChatNoticeBar::ChatNoticeBar(QWidget* parent)
    : QWidget(parent), m_text(new ThemedText(QString(), TextStyle(13), PaletteRole::textSecondary, this)) {
    m_text->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(8);
    row->addWidget(m_text, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Shows one notice with at most one action. The key becomes the label's object name, so the label
// can be found by the notice it shows. The action is taken into the layout and becomes a child of
// the bar; a replaced one is not deleted here and can be passed again later.
void ChatNoticeBar::setNotice(const QString& key, const QString& text, QAbstractButton* action) {
    m_text->setObjectName(key);
    m_text->setText(text);
    if (m_action && m_action != action) {
        // Leaving a layout does not hide a widget: it would stay a child of the bar, drawn at its
        // last place.
        m_action->hide();
        layout()->removeWidget(m_action);
    }
    m_action = action;
    if (action) {
        layout()->addWidget(action);
        // Needed for an action that an earlier swap has hidden.
        action->show();
    }
}

void ChatNoticeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppPalette& palette = AppPalette::of(this);
    painter.fillRect(rect(), palette.surface);
    // A line of 1 px along the top edge, painted over the background.
    painter.fillRect(QRect(0, 0, width(), 1), palette.border);
}

// ---- EmptyConversationView --------------------------------------------------------

EmptyConversationView::EmptyConversationView(std::shared_ptr<CachedImageLoader> mediaCache, QWidget* parent)
    : QWidget(parent),
      m_avatar(makeChatAvatar(std::move(mediaCache), kEmptyAvatar)),
      m_title(new ThemedText(QString(), TextStyle(14, QFont::ExtraBold), PaletteRole::textPrimary)),
      m_hint(new ThemedText(QString(), secondaryTextStyle(), PaletteRole::textSecondary)) {
    setObjectName(QStringLiteral("emptyConversation"));
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The labels and the avatar were made without a parent; adding them to this widget's layout
    // makes it their owner, and the scroll area then takes over the widget.
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_title);
    column->addSpacing(4);
    column->addWidget(m_hint);
    column->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow to the height of the viewport, so that the two stretches can centre
    // it. When the space is too low for the content, it scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns this property on; set earlier, it would be undone
    // and the content would paint its own background.
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void EmptyConversationView::setRoom(const AppLocalizations& texts, const ChatRoom& room) {
    showChatAvatar(*m_avatar, texts, room, true);
    const QString title = chatRoomTitle(texts, room);
    // The name stands at a different end in each language: a room titled Team gives "Start a
    // conversation with Team" in English, while the Mongolian sentence begins with Team.
    m_title->setText(isMongolian(texts) ? title + QStringLiteral(" — анхны мессежээ илгээгээрэй")
                                        : QStringLiteral("Start a conversation with ") + title);
    m_hint->setText(pick(texts, QStringLiteral("Messages you send will appear here."),
                         QStringLiteral("Таны илгээсэн мессежүүд энд харагдана.")));
}

} // namespace ravolin
