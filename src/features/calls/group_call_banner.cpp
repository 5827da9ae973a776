/*
 * Shows a room's live group call as a strip with an icon, a title, an optional note and an
 * optional button. setRoom() asks the group call actions for the live call, picks the note and
 * button from my part in it, and stores what a click should do in m_onButton. The click handler,
 * connected once, runs whatever is stored at that moment. placeButton() then moves the button
 * between two grid cells by width, after each update of a live call and each resize.
 */
#include "features/calls/group_call_banner.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_style.h"
#include "core/theme/text_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/themed_text.h"
#include "features/calls/group_call_actions.h"
#include "features/calls/group_call_buttons.h"
#include "features/calls/group_call_chat_texts.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// The strip's least height.
constexpr int kMinHeight = 48;
// Side of the call's icon.
constexpr int kIconSize = 20;
// Space around and between the strip's parts.
constexpr int kPadding = 12;
constexpr int kGap = 8;
// The texts' least width beside the button; narrower, the button goes under them.
constexpr int kMinTextWidth = 200;

} // namespace

GroupCallBanner::GroupCallBanner(QWidget* parent)
    : QWidget(parent),
      m_icon(new AppIconView(AppIcon::call, kIconSize, PaletteRole::accent)),
      m_title(new ThemedText(QString(), TextStyle(14, QFont::Bold), PaletteRole::textPrimary)),
      m_note(new ThemedText(QString(), TextStyle(13), PaletteRole::textSecondary)),
      m_button(new QPushButton),
      m_grid(new QGridLayout(this)) {
    setObjectName(QStringLiteral("groupCallBanner"));
    setMinimumHeight(kMinHeight);
    // The height follows the size hint, so the strip grows when texts wrap or the button moves
    // below, but takes no spare room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_title->setObjectName(QStringLiteral("groupCallBannerTitle"));
    m_note->setObjectName(QStringLiteral("groupCallBannerNote"));
    m_title->setWordWrap(true);
    m_note->setWordWrap(true);
    setButtonVariant(m_button, ButtonVariant::filled);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_onButton) {
            m_onButton();
        }
    });
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_title);
    column->addWidget(m_note);
    // One pixel under the strip is its line.
    m_grid->setContentsMargins(kPadding, kPadding / 2, kPadding, kPadding / 2 + 1);
    m_grid->setHorizontalSpacing(kGap);
    m_grid->setVerticalSpacing(kGap / 2);
    m_grid->addWidget(m_icon, 0, 0, Qt::AlignVCenter);
    m_grid->addWidget(texts, 0, 1);
    m_grid->setColumnStretch(1, 1);
    m_grid->addWidget(m_button, 0, 2, Qt::AlignVCenter);
    // Stays hidden until setRoom() finds a live call.
    hide();
}

void GroupCallBanner::setRoom(const AppLocalizations& texts, const ChatRoom& room, const CallStartContext& context) {
    const std::optional<LiveGroupCall> live =
        context.groupCalls && !room.isLeftGroup() ? context.groupCalls->liveCallIn(room.id) : std::nullopt;
    setVisible(live.has_value());
    if (!live) {
        // Drops the action of the call that was shown before, along with what it captured.
        m_onButton = nullptr;
        return;
    }
    m_icon->setIcon(live->kind == CallKind::video ? AppIcon::videoCall : AppIcon::call);
    m_title->setText(groupCallBannerTitle(texts, live->kind, live->participants));
    std::optional<GroupChatCallText> note;
    std::optional<GroupChatCallText> button;
    // A live call can only have come from context.groupCalls, so the pointer is not null from here
    // on.
    if (context.groupCalls->isInCall(live->id)) {
        note = GroupChatCallText::inThisCall;
        // While the call's screen is already showing there is nothing to return to, so the note
        // stands alone.
        if (context.groupCalls->screenHidden()) {
            button = GroupChatCallText::returnToCall;
            // The weak pointer keeps the banner from holding the actions alive; a click after they
            // are gone does nothing.
            m_onButton = [groupCalls = std::weak_ptr(context.groupCalls)] {
                if (const auto calls = groupCalls.lock()) {
                    calls->showScreen();
                }
            };
        }
    } else if (!live->isFull()) {
        // With 3 of 6 taking part the button shows; at 6 of 6 the note that the call is full takes
        // its place.
        button = GroupChatCallText::join;
        m_onButton = joinGroupCallAction(*live, context);
    } else {
        note = GroupChatCallText::callFull;
    }
    m_note->setVisible(note.has_value());
    m_note->setText(note ? groupChatCallText(texts, *note) : QString());
    m_button->setVisible(button.has_value());
    if (button) {
        // One button serves both actions, so its key has to change with its meaning.
        m_button->setObjectName(*button == GroupChatCallText::join ? QStringLiteral("groupCallJoin")
                                                                    : QStringLiteral("groupCallReturn"));
        m_button->setText(groupChatCallText(texts, *button));
        // joinGroupCallAction() gives no action while another call of mine goes on; Join then
        // shows but can't be pressed.
        m_button->setEnabled(m_onButton != nullptr);
    } else {
        // Without this, an action set by an earlier setRoom() would stay behind the hidden button.
        m_onButton = nullptr;
    }
    // Must follow the new text and visibility, as both decide where the button fits.
    placeButton();
}

void GroupCallBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppPalette& palette = AppPalette::of(this);
    painter.fillRect(rect(), palette.accentSoft);
    // Painted over the background in the extra pixel that the bottom margin leaves free.
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette.border);
}

void GroupCallBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButton();
}

void GroupCallBanner::placeButton() {
    // The fixed parts come to 24 + 20 + 16 + 200 = 260. A button 90 wide thus needs 350, and at
    // 349 it goes below.
    const int besideWidth = kPadding * 2 + kIconSize + kGap * 2 + m_button->sizeHint().width() + kMinTextWidth;
    // isHidden() tells of the button's own state; isVisible() would also be false while a parent
    // isn't shown.
    const bool below = !m_button->isHidden() && width() < besideWidth;
    // Resizes come often, so the grid is touched only when the side really changes.
    if (below == m_buttonBelow) {
        return;
    }
    m_buttonBelow = below;
    // Taken out of its old cell first, so the layout doesn't hold the button twice.
    m_grid->removeWidget(m_button);
    if (below) {
        m_grid->addWidget(m_button, 1, 1, Qt::AlignLeft);
    } else {
        m_grid->addWidget(m_button, 0, 2, Qt::AlignVCenter);
    }
}

} // namespace ravolin
