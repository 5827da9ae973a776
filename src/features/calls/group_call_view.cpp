/*
 * Draws a group call from the state of a GroupCallController: the ringing view, the call screen
 * with its live and ended pages, and the bar that leads back to a hidden screen. State flows one
 * way: each view reads the controller in its rebuild() (refresh() in the bar) and sets texts,
 * icons, colours and visibility from it, while presses only call the controller's methods. The
 * constructors build their widgets and layouts first and rebuild last, since a rebuild touches
 * nearly all of them. GroupCallView nests the top bar, the grid and the controls, which are views
 * on the same controller and refresh themselves, so its own rebuild only chooses the page and
 * fills the ended one.
 */
#include "features/calls/group_call_view.h"

#include "core/async/detach.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/brand_colors.h"
#include "core/theme/text_style.h"
#include "core/ui/themed_text.h"
#include "features/calls/call_clock.h"
#include "features/calls/call_control_button.h"
#include "features/calls/call_icons.h"
#include "features/calls/call_screen_parts.h"
#include "features/calls/call_texts.h"
#include "features/calls/centered_wrap_layout.h"
#include "features/calls/group_call_controller.h"
#include "features/calls/group_call_mesh.h"
#include "features/calls/group_media.h"
#include "features/media/media_cache_manager.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The top bar's insets.
constexpr QMargins kTopBarInsets{4, 8, 16, 4};
// The grid's insets, and the space below the controls.
constexpr QMargins kGridInsets{12, 4, 12, 12};
constexpr int kBelowControls = 20;
// The controls: between buttons, between wrapped rows, and above each label.
constexpr int kControlSpacing = 8;
constexpr int kControlRowSpacing = 12;
constexpr int kControlLabelGap = 6;
// The hide button's chevron.
constexpr int kChevron = 28;
// The count pill: its insets, its icon and the gap after it.
constexpr QMargins kCountInsets{10, 4, 10, 4};
constexpr int kCountIcon = 16;
constexpr int kCountGap = 4;
// The ringing and ended views: the title's sides, the gaps around the halo and the name.
constexpr int kTitleSide = 24;
constexpr int kHaloGap = 22;
constexpr int kNameGap = 6;
constexpr int kIncomingBottom = 40;
// The return bar: its least height, its insets, its icons and the gap after the first.
constexpr int kBarHeight = 48;
constexpr QMargins kBarInsets{16, 8, 16, 8};
constexpr int kBarIcon = 18;
constexpr int kBarGap = 10;

TextStyle titleStyle() {
    return TextStyle(28, QFont::ExtraBold, -0.8);
}

TextStyle barTitleStyle() {
    return TextStyle(18, QFont::ExtraBold, -0.4);
}

TextStyle secondaryStyle() {
    return TextStyle(14, QFont::Medium);
}

// An empty string stands both for no room and for a room without a name; the return bar relies on
// it to leave out its separator.
QString roomNameOf(const GroupCallController& controller) {
    const std::optional<ChatRoom> room = controller.room();
    return room && room->name ? *room->name : QString();
}

// Nothing comes back when the widget has no localizations scope, because the text cannot be looked
// up then. The top bar takes an empty result as leave to show the clock; the other views show a
// blank status.
std::optional<QString> statusOf(const QWidget* widget, const GroupCallController& controller) {
    if (!LocalizationsScope::find(widget)) {
        return std::nullopt;
    }
    const std::optional<GroupCall>& call = controller.call();
    GroupCallStatusInputs inputs;
    inputs.phase = controller.phase();
    inputs.kind = controller.kind();
    inputs.linked = !controller.links().isEmpty();
    // The checks on call come first in this and the next condition, so with no call both are false
    // and nothing is dereferenced.
    inputs.rings = call && call->state == CallState::ringing;
    inputs.startedByMe = call && call->startedBy == controller.myUserId();
    inputs.roomName = roomNameOf(controller);
    inputs.problem = controller.problem();
    inputs.endReason = controller.endReason();
    return groupCallStatusText(appLocalizationsOf(widget), inputs);
}

// Without a localizations scope the title is empty even if the room has a name.
QString titleOf(const QWidget* widget, const GroupCallController& controller) {
    return LocalizationsScope::find(widget) ? groupCallTitle(appLocalizationsOf(widget), roomNameOf(controller)) : QString();
}

// Tells assistive technologies of a new status as it comes.
void announceStatus(ThemedText* status, const QString& text) {
    // Rebuilds often come with the same status, so the comparison keeps it from being announced
    // again. The text is set before the event goes out, so that whoever reacts to the event finds
    // the new text in the widget.
    if (status->text() != text) {
        status->setText(text);
        QAccessibleEvent changed(status, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

// The pointer leads into the room passed in, so it holds only as long as that object lives
// unchanged. GroupCallGrid::rebuild() keeps its own copy of the room for the whole pass for this
// reason; passing a temporary would leave the pointer dangling.
const RoomMember* memberOf(const std::optional<ChatRoom>& room, qint64 userId) {
    if (!room) {
        return nullptr;
    }
    for (const RoomMember& member : room->members) {
        if (member.id == userId) {
            return &member;
        }
    }
    return nullptr;
}

// The override takes the place of the palette role given at construction. Each rebuild sets it
// again from BrandColors, so the text follows the colours that are current then.
void colourFor(ThemedText* text, const QColor& colour) {
    text->setColorOverride(colour);
}

} // namespace

// Hide button.

GroupCallHideButton::GroupCallHideButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(u"groupCallHide"_s);
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
}

void GroupCallHideButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BrandColors& brand = BrandColors::of(this);
    // The pressed disc needs both conditions: a disabled button shows no sign of a press.
    if (isDown() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(brand.controlFill);
        painter.drawEllipse(rect());
    }
    // Centres the chevron: (48 - 28) / 2 = 10, so it covers 10 to 38 on both axes.
    const QRectF icon((kSide - kChevron) / 2.0, (kSide - kChevron) / 2.0, kChevron, kChevron);
    QColor colour = brand.callText;
    if (!isEnabled()) {
        colour.setAlphaF(0.4);
    }
    paintCallIcon(painter, CallIcon::chevronDown, icon, colour);
}

// Count.

GroupCallCount::GroupCallCount(QWidget* parent) : QWidget(parent) {
    setObjectName(u"groupCallCount"_s);
    setFont(TextStyle(13, QFont::Bold).font());
}

// Participants 3 and maximum 6 give "3/6". The spoken name is set only where a localizations scope
// is found, while the figures need none.
void GroupCallCount::setCount(qint64 participants, qint64 maximum) {
    m_text = u"%1/%2"_s.arg(participants).arg(maximum);
    if (LocalizationsScope::find(this)) {
        setAccessibleName(groupCallCountText(appLocalizationsOf(this), participants, maximum));
    }
    // The width depends on the digits, so the layout has to ask for sizeHint() again; update()
    // covers the case where the size stays but the figures differ.
    updateGeometry();
    update();
}

// The width is 10 + 16 + 4 + text + 10, so 40 px more than the figures. The height follows the
// taller of icon and font plus 8 px, so it is never below 24. paintEvent() uses the same
// constants, and the two must change together.
QSize GroupCallCount::sizeHint() const {
    const int text = tabularTextWidth(fontMetrics(), m_text);
    const int height = std::max(kCountIcon, fontMetrics().height()) + kCountInsets.top() + kCountInsets.bottom();
    return {kCountInsets.left() + kCountIcon + kCountGap + text + kCountInsets.right(), height};
}

void GroupCallCount::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BrandColors& brand = BrandColors::of(this);
    // A 1 px pen is centred on the outline, so moving the outline in by half a pixel keeps the
    // whole border inside the widget. The radius of half the height below makes the ends round.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(brand.controlBorder, 1));
    painter.setBrush(brand.controlFill);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QRectF icon(kCountInsets.left(), (height() - kCountIcon) / 2.0, kCountIcon, kCountIcon);
    paintCallIcon(painter, CallIcon::people, icon, brand.callText);
    painter.setPen(brand.callText);
    painter.setFont(font());
    // The text starts at 10 + 16 + 4 = 30, the same sum that sizeHint() reserves to the left of
    // it.
    const int left = kCountInsets.left() + kCountIcon + kCountGap;
    const int textWidth = tabularTextWidth(fontMetrics(), m_text);
    paintTabularText(painter, QRect(left, 0, textWidth, height()), m_text);
}

// Top bar.

GroupCallTopBar::GroupCallTopBar(std::shared_ptr<GroupCallController> controller, QWidget* parent)
    : GroupCallViewBase(std::move(controller), parent),
      m_hide(new GroupCallHideButton),
      m_title(new ThemedText(QString(), barTitleStyle(), PaletteRole::textPrimary)),
      m_status(new ThemedText(QString(), secondaryStyle(), PaletteRole::textSecondary)),
      m_count(new GroupCallCount) {
    m_title->setObjectName(u"groupCallName"_s);
    m_status->setObjectName(u"groupCallStatus"_s);
    m_status->setWordWrap(true);
    m_status->setMaxLines(2);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kTopBarInsets);
    row->setSpacing(0);
    row->addWidget(m_hide, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    auto* texts = new QWidget;
    // Kept as a member because rebuild() later adds the clock to this column, so it must be set
    // before rebuildNow() runs.
    m_column = new QVBoxLayout(texts);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    m_column->addWidget(m_title);
    m_column->addWidget(m_status);
    // The stretch of 1 gives the texts all the width that the hide button and the count leave,
    // which pushes the count to the far edge.
    row->addWidget(texts, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    // The lambda takes a plain pointer and so does not keep the controller alive; the connection
    // has this bar as its context and ends with it.
    GroupCallController* calls = this->controller().get();
    connect(m_hide, &QAbstractButton::clicked, this, [calls] { calls->hideScreen(); });
    rebuildNow();
}

// The status and the clock share one place under the title and never show together: a status hides
// the clock, and the clock needs both no status and a known start.
void GroupCallTopBar::rebuild() {
    const GroupCallController& call = *controller();
    const BrandColors& brand = BrandColors::of(this);
    colourFor(m_title, brand.callText);
    colourFor(m_status, brand.callTextMuted);
    m_title->setText(titleOf(this, call));
    const bool inCall = call.phase() == GroupCallPhase::inCall;
    // The screen can be hidden only in the call itself; while joining or after the end the button
    // is greyed and takes no clicks.
    m_hide->setEnabled(inCall);
    m_hide->setAccessibleName(localizedText(this, u"Hide the call screen"_s, u"Дуудлагын дэлгэцийг нуух"_s));
    const std::optional<QString> status = statusOf(this, call);
    if (status) {
        announceStatus(m_status, *status);
    }
    m_status->setVisible(status.has_value());
    const bool clock = !status && call.inCallSince();
    // There are three cases: the clock is due but absent and is made, it is due and present and
    // only gets its start again, or it is no longer due and is removed. Reusing it avoids a new
    // widget at each rebuild.
    if (clock && !m_clock) {
        m_clock = new CallClock(*call.inCallSince(), secondaryStyle(), brand.callTextMuted, this);
        m_clock->setObjectName(u"groupCallClock"_s);
        m_column->addWidget(m_clock, 0, Qt::AlignLeft);
    } else if (clock) {
        m_clock->setStart(*call.inCallSince());
    } else if (m_clock) {
        // Deleting the widget also takes it out of the column. The pointer must be cleared, or the
        // next rebuild would call setStart() on a deleted clock instead of making a new one.
        delete m_clock;
        m_clock = nullptr;
    }
    const std::optional<GroupCall>& current = call.call();
    // The count is at least 1 even if the participant list is empty, because this device counts
    // itself. With no call yet the pill reads "1/6"; a call with 3 participants and a maximum of 4
    // reads "3/4".
    m_count->setCount(current ? qMax<qint64>(current->participants.size(), 1) : 1, current ? current->maxParticipants : 6);
}

// Grid.

GroupCallGrid::GroupCallGrid(std::shared_ptr<GroupCallController> controller, QWidget* parent)
    : GroupCallViewBase(std::move(controller), parent), m_images(container().read(mediaCacheManagerProvider)), m_mine(new GroupCallTile(m_images, this)) {
    setObjectName(u"groupCallGrid"_s);
    m_mine->setObjectName(u"groupTile-me"_s);
    rebuildNow();
}

QList<GroupCallTile*> GroupCallGrid::tiles() const {
    return m_order;
}

// Brings the tiles in line with the controller's links. Tiles are matched by user id and reused,
// so a participant who stays keeps the same widget; new links get a new tile and tiles without a
// link are deleted. My own tile is made once and is never part of m_others.
void GroupCallGrid::rebuild() {
    const GroupCallController& call = *controller();
    const std::optional<ChatRoom> room = call.room();
    const std::shared_ptr<GroupLocalMedia> local = call.localMedia();
    const QString you = localizedText(this, u"You"_s, u"Та"_s);
    const QString deleted = localizedText(this, u"Deleted user"_s, u"Устгагдсан хэрэглэгч"_s);

    GroupCallTile::Content mine;
    mine.name = you;
    mine.muted = call.muted();
    // Muting wins over a measured level, so a muted participant is never marked as speaking; the
    // links' tiles below follow the same rule.
    mine.speaking = !call.muted() && call.iAmSpeaking();
    // The condition groups as (cameraOn and local), so the renderer is reached only when local
    // media exists. The tile gets a plain pointer, or null when there is no picture to show.
    mine.video = call.cameraOn() && local ? &local->renderer() : nullptr;
    mine.mirrored = call.frontCamera();
    mine.avatarNumber = call.myUserId();
    const RoomMember* me = memberOf(room, call.myUserId());
    // A missing member, a missing name and a name of blanks all end up empty here, so the avatar
    // then falls back to the word for "You".
    const QString myName = me ? me->displayName.value_or(QString()).trimmed() : QString();
    mine.avatarName = myName.isEmpty() ? you : myName;
    mine.photo = me ? me->avatar : std::nullopt;
    m_mine->show(mine);

    // The links in the order their participants joined.
    const auto joinOrder = [&call](const GroupPeerLink& link) {
        // The join number from the call's participant list comes first; the link's own number
        // serves while there is no call or the list does not have the user.
        const GroupCallParticipant* participant = call.call() ? call.call()->participantOf(link.userId) : nullptr;
        return participant ? participant->joinSeq : link.joinSeq;
    };
    QList<std::shared_ptr<GroupPeerLink>> links = call.links().values();
    std::sort(links.begin(), links.end(), [&joinOrder](const auto& a, const auto& b) {
        // The user id breaks ties, so the order is fully determined and tiles do not swap places
        // between rebuilds. For example, users 9 and 4 with the same join number 2 come out as 4,
        // then 9.
        return std::pair(joinOrder(*a), a->userId) < std::pair(joinOrder(*b), b->userId);
    });
    QHash<qint64, GroupCallTile*> kept;
    // The order is started afresh with my tile at the front, which also drops the old pointers
    // before any tile is deleted below.
    m_order = {m_mine};
    for (const auto& link : links) {
        // take() removes the entry as it returns it, and gives null for an unknown id. Whatever is
        // still in m_others after the loop therefore belongs to no link.
        GroupCallTile* tile = m_others.take(link->userId);
        if (!tile) {
            tile = new GroupCallTile(m_images, this);
            tile->setObjectName(u"groupTile-"_s + QString::number(link->userId));
        }
        kept.insert(link->userId, tile);
        m_order << tile;
        const RoomMember* member = memberOf(room, link->userId);
        const QString memberName = member ? member->displayName.value_or(QString()).trimmed() : QString();
        // A user who is not in the room, is marked deleted or has a blank name is shown as the
        // deleted user.
        const bool named = member && !member->deleted && !memberName.isEmpty();
        GroupCallTile::Content content;
        content.name = named ? memberName : deleted;
        content.muted = link->muted;
        content.speaking = !link->muted && link->speaking;
        // All three are needed for a picture: the camera on, media to read the renderer from, and
        // a connected link. In other phases the tile gets no video, even if the camera is on.
        content.video = link->cameraOn && link->media && link->phase == PeerPhase::connected ? &link->media->renderer() : nullptr;
        if (LocalizationsScope::find(this)) {
            content.linkText = groupTileLinkText(appLocalizationsOf(this), link->phase);
        }
        content.failed = link->phase == PeerPhase::failed;
        content.avatarNumber = link->userId;
        content.avatarName = member ? content.name : deleted;
        content.photo = member ? member->avatar : std::nullopt;
        tile->show(content);
    }
    // Removes the tiles of those who left. With tiles for 5, 7 and 9 and links for 5 and 9 only,
    // the loop has taken 5 and 9, so 7 is deleted here. m_others must be replaced right after, as
    // it still holds the deleted pointers.
    qDeleteAll(m_others);
    m_others = kept;
    // Needed after every rebuild, not just on a resize: the number of tiles may have changed, and
    // new tiles have no place in the grid yet.
    layOut();
}

void GroupCallGrid::resizeEvent(QResizeEvent*) {
    layOut();
}

// Places the tiles by index in the cells computed for the count and the current size. There may be
// fewer cells than tiles: with 8 tiles and 6 cells, those at index 6 and 7 are hidden but stay in
// m_order, and show again once earlier ones leave.
void GroupCallGrid::layOut() {
    const QList<QRect> cells = groupGridCells(int(m_order.size()), size());
    for (qsizetype index = 0; index < m_order.size(); ++index) {
        GroupCallTile* tile = m_order.at(index);
        tile->setVisible(index < cells.size());
        if (index < cells.size()) {
            tile->setGeometry(cells.at(index));
        }
    }
}

// Controls.

GroupCallControls::GroupCallControls(std::shared_ptr<GroupCallController> controller, QWidget* parent)
    : GroupCallViewBase(std::move(controller), parent),
      m_mute(new CallControlButton(CallIcon::microphone, QString(), this, kControlLabelGap)),
      m_camera(new CallControlButton(CallIcon::videoCamera, QString(), this, kControlLabelGap)),
      m_switchCamera(new CallControlButton(CallIcon::cameraSwitch, QString(), this, kControlLabelGap)),
      m_speaker(new CallControlButton(CallIcon::speakerQuiet, QString(), this, kControlLabelGap)),
      m_leave(new CallControlButton(CallIcon::hangUp, QString(), this, kControlLabelGap)) {
    m_mute->setObjectName(u"groupCallMute"_s);
    m_camera->setObjectName(u"groupCallCamera"_s);
    m_switchCamera->setObjectName(u"groupCallSwitchCamera"_s);
    m_speaker->setObjectName(u"groupCallSpeaker"_s);
    m_leave->setObjectName(u"groupCallLeave"_s);
    GroupCallController* calls = this->controller().get();
    // The controller's actions return tasks that a button's handler cannot wait for, so each is
    // handed to detach() with its own label. The camera switch gets its action in rebuild(),
    // because it depends on the camera's state.
    m_mute->setAction([calls] { detach(calls->toggleMute(), u"group call: mute"_s); });
    m_camera->setAction([calls] { detach(calls->toggleCamera(), u"group call: camera"_s); });
    m_speaker->setAction([calls] { detach(calls->toggleSpeaker(), u"group call: speaker"_s); });
    m_leave->setAction([calls] { detach(calls->leave(), u"group call: leave"_s); });
    auto* layout = new CenteredWrapLayout(kControlSpacing, kControlRowSpacing, this);
    for (CallControlButton* button : {m_mute, m_camera, m_switchCamera, m_speaker, m_leave}) {
        layout->addWidget(button);
    }
    rebuildNow();
}

void GroupCallControls::rebuild() {
    const GroupCallController& call = *controller();
    // The icon shows the present state and the label says what a press will do: when muted, the
    // crossed-out state's icon stands over "Unmute". The camera button works the same way.
    m_mute->setCallIcon(call.muted() ? CallIcon::microphoneOff : CallIcon::microphone);
    m_mute->setLabel(call.muted() ? localizedText(this, u"Unmute"_s, u"Дуутай болгох"_s)
                                  : localizedText(this, u"Mute"_s, u"Дуугүй болгох"_s));
    m_mute->setActive(call.muted());

    m_camera->setCallIcon(call.cameraOn() ? CallIcon::videoCamera : CallIcon::videoCameraOff);
    m_camera->setLabel(call.cameraOn() ? localizedText(this, u"Turn the camera off"_s, u"Камер унтраах"_s)
                                       : localizedText(this, u"Turn the camera on"_s, u"Камер асаах"_s));
    // The camera counts as active when it is off, as the microphone does when muted; the speaker
    // below is active when it is on.
    m_camera->setActive(!call.cameraOn());

    // A video call keeps this button in place even with the camera off, so the row does not shift;
    // a voice call shows it only while the camera is on.
    m_switchCamera->setVisible(call.kind() == CallKind::video || call.cameraOn());
    m_switchCamera->setLabel(localizedText(this, u"Switch camera"_s, u"Камер солих"_s));
    GroupCallController* calls = controller().get();
    // With the camera off the button gets an empty action, so the one set while the camera was on
    // does not linger. Both arms name std::function so that the conditional has a single type.
    m_switchCamera->setAction(call.cameraOn() ? std::function<void()>([calls] {
        detach(calls->switchCamera(), u"group call: camera switch"_s);
    })
                                              : std::function<void()>());

    m_speaker->setCallIcon(call.speakerOn() ? CallIcon::speakerLoud : CallIcon::speakerQuiet);
    m_speaker->setLabel(localizedText(this, u"Speaker"_s, u"Чанга яригч"_s));
    m_speaker->setActive(call.speakerOn());
    m_speaker->setToggled(call.speakerOn());

    const BrandColors& brand = BrandColors::of(this);
    m_leave->setLabel(localizedText(this, u"Leave"_s, u"Гарах"_s));
    m_leave->setColors(brand.declineFill, brand.onDecline);
    // Labels change length and the camera switch comes and goes, so the wrapped rows may need
    // another size.
    updateGeometry();
}

// The call screen.

GroupCallView::GroupCallView(std::shared_ptr<GroupCallController> controller, QWidget* parent)
    : GroupCallViewBase(std::move(controller), parent),
      m_live(new QWidget),
      m_topBar(new GroupCallTopBar(this->controller(), this)),
      m_grid(new GroupCallGrid(this->controller(), this)),
      m_controls(new GroupCallControls(this->controller(), this)),
      m_ended(new QWidget),
      m_endedHalo(new GroupCallHalo(container().read(mediaCacheManagerProvider))),
      m_endedTitle(new ThemedText(QString(), titleStyle(), PaletteRole::textPrimary)),
      m_endedStatus(new ThemedText(QString(), secondaryStyle(), PaletteRole::textSecondary)) {
    setObjectName(u"groupCallScreen"_s);
    auto* live = new QVBoxLayout(m_live);
    live->setContentsMargins(0, 0, 0, kBelowControls);
    live->setSpacing(0);
    // Adding the three parts to m_live's layout makes them children of m_live, so showing or
    // hiding that one widget switches the whole live page.
    live->addWidget(m_topBar);
    auto* gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(kGridInsets);
    gridBox->addWidget(m_grid);
    // The grid takes all the height that the top bar and the controls leave.
    live->addLayout(gridBox, 1);
    live->addWidget(m_controls);

    m_ended->setObjectName(u"groupCallEnded"_s);
    m_endedTitle->setObjectName(u"groupCallName"_s);
    m_endedTitle->setAlignment(Qt::AlignCenter);
    m_endedStatus->setObjectName(u"groupCallStatus"_s);
    m_endedStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_endedStatus->setWordWrap(true);
    auto* endedPage = new QWidget;
    auto* ended = new QVBoxLayout(endedPage);
    ended->setContentsMargins(kTitleSide, 0, kTitleSide, 0);
    ended->setSpacing(0);
    // This stretch and the equal one at the end centre the block vertically. They have room to
    // work only because the scroll area resizes the page to its viewport; when the window is too
    // low, the page scrolls instead.
    ended->addStretch(1);
    ended->addWidget(m_endedHalo, 0, Qt::AlignHCenter);
    ended->addSpacing(kHaloGap);
    ended->addWidget(m_endedTitle);
    ended->addSpacing(kNameGap);
    ended->addWidget(m_endedStatus);
    ended->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(endedPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"background: transparent;"_s);
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns this property on for the widget it takes; left on,
    // the page would paint over the backdrop.
    endedPage->setAutoFillBackground(false);
    auto* endedBox = new QVBoxLayout(m_ended);
    endedBox->setContentsMargins(0, 0, 0, 0);
    endedBox->addWidget(scroll);

    // Both pages sit in one column over the backdrop, and rebuild() keeps exactly one of them
    // visible.
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_live);
    stack->addWidget(m_ended);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CallScreenBackdrop(content, false, nullptr, false));
    // Paired with the call in the destructor, so that levels are sampled only while this view
    // exists.
    this->controller()->watchLevels(true);
    rebuildNow();
}

GroupCallView::~GroupCallView() {
    controller()->watchLevels(false);
}

void GroupCallView::rebuild() {
    const GroupCallController& call = *controller();
    const bool ended = call.phase() == GroupCallPhase::ended;
    m_live->setVisible(!ended);
    m_ended->setVisible(ended);
    // The halo and the texts below belong to the ended page alone; the live parts have rebuilds of
    // their own.
    if (!ended) {
        return;
    }
    const BrandColors& brand = BrandColors::of(this);
    colourFor(m_endedTitle, brand.callText);
    colourFor(m_endedStatus, brand.callTextMuted);
    const std::optional<ChatRoom> room = call.room();
    const QString title = titleOf(this, call);
    // A missing room id is passed as 0, and a missing room as no avatar, so the halo can be filled
    // even when the room is gone.
    m_endedHalo->setGroup(call.roomId().value_or(0), title, room ? room->avatar : std::nullopt);
    m_endedTitle->setText(title);
    announceStatus(m_endedStatus, statusOf(this, call).value_or(QString()));
}

// The ringing view.

GroupIncomingCallView::GroupIncomingCallView(std::shared_ptr<GroupCallController> controller, QWidget* parent)
    : GroupCallViewBase(std::move(controller), parent),
      m_halo(new GroupCallHalo(container().read(mediaCacheManagerProvider))),
      m_title(new ThemedText(QString(), titleStyle(), PaletteRole::textPrimary)),
      m_starter(new ThemedText(QString(), secondaryStyle(), PaletteRole::textSecondary)),
      m_status(new ThemedText(QString(), secondaryStyle(), PaletteRole::textSecondary)),
      m_decline(new CallControlButton(CallIcon::hangUp, QString())),
      m_accept(new CallControlButton(CallIcon::handset, QString())) {
    setObjectName(u"groupIncomingCall"_s);
    m_title->setObjectName(u"groupCallName"_s);
    m_title->setAlignment(Qt::AlignCenter);
    m_starter->setObjectName(u"groupCallStarter"_s);
    m_starter->setAlignment(Qt::AlignCenter);
    m_status->setObjectName(u"groupCallStatus"_s);
    m_status->setAlignment(Qt::AlignCenter);
    auto* block = new QWidget;
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(kTitleSide, 0, kTitleSide, 0);
    blockColumn->setSpacing(0);
    blockColumn->addWidget(m_halo, 0, Qt::AlignHCenter);
    blockColumn->addSpacing(kHaloGap);
    blockColumn->addWidget(m_title);
    blockColumn->addSpacing(kNameGap);
    blockColumn->addWidget(m_starter);
    blockColumn->addWidget(m_status);
    // Takes up the spare height at the bottom, so the halo and the texts stay together at the top
    // of the scrolled block.
    blockColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(block);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"background: transparent;"_s);
    scroll->viewport()->setAutoFillBackground(false);
    block->setAutoFillBackground(false);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, kIncomingBottom);
    column->setSpacing(0);
    // The stretches 1, 3 and 2 share the height above the buttons: of 600 px, about 100 go above
    // the block, 300 to it and 200 below, as long as no minimum size interferes. This puts the
    // block somewhat above the middle.
    column->addStretch(1);
    column->addWidget(scroll, 3);
    column->addStretch(2);
    column->addLayout(spreadButtons(m_decline, m_accept));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CallScreenBackdrop(content, false, nullptr, false));

    m_decline->setObjectName(u"groupCallDecline"_s);
    m_accept->setObjectName(u"groupCallAccept"_s);
    // As in the other views, the actions hold a plain pointer and leave the running of the tasks
    // to detach().
    GroupCallController* calls = this->controller().get();
    m_decline->setAction([calls] { detach(calls->decline(), u"group call: decline"_s); });
    m_accept->setAction([calls] { detach(calls->accept(), u"group call: accept"_s); });
    rebuildNow();
}

void GroupIncomingCallView::rebuild() {
    const GroupCallController& call = *controller();
    const BrandColors& brand = BrandColors::of(this);
    colourFor(m_title, brand.callText);
    colourFor(m_starter, brand.callTextMuted);
    colourFor(m_status, brand.callTextMuted);
    const std::optional<ChatRoom> room = call.room();
    const QString title = titleOf(this, call);
    m_halo->setGroup(call.roomId().value_or(0), title, room ? room->avatar : std::nullopt);
    m_title->setText(title);
    // A missing or blank name becomes empty, and the line is then hidden altogether rather than
    // reading " is calling" with nobody before it.
    const QString starter = call.starterName().value_or(QString()).trimmed();
    m_starter->setVisible(!starter.isEmpty());
    // The suffix brings its own leading space, so "Bat" becomes "Bat is calling".
    m_starter->setText(starter.isEmpty() ? QString() : starter + localizedText(this, u" is calling"_s, u" дуудаж байна"_s));
    m_status->setText(statusOf(this, call).value_or(QString()));
    m_decline->setLabel(localizedText(this, u"Decline"_s, u"Татгалзах"_s));
    m_accept->setLabel(localizedText(this, u"Join"_s, u"Нэгдэх"_s));
    m_decline->setColors(brand.declineFill, brand.onDecline);
    m_accept->setColors(brand.acceptFill, brand.onAccept);
    m_accept->setCallIcon(call.kind() == CallKind::video ? CallIcon::videoCamera : CallIcon::handset);
}

// The return bar.

ReturnToCallBar::ReturnToCallBar(std::shared_ptr<GroupCallController> controller, QWidget* parent)
    : QAbstractButton(parent), m_controller(std::move(controller)) {
    setObjectName(u"groupCallReturnBar"_s);
    setFont(TextStyle(15, QFont::Bold).font());
    setCursor(Qt::PointingHandCursor);
    // This bar is a button and not a GroupCallViewBase, so it has to follow the controller's
    // changes and the events that affect its texts by itself.
    m_changes = connect(m_controller.get(), &GroupCallController::changed, this, [this] { refresh(); });
    GroupCallController* calls = m_controller.get();
    connect(this, &QAbstractButton::clicked, this, [calls] { calls->showScreen(); });
    refresh();
}

ReturnToCallBar::~ReturnToCallBar() {
    // The body runs while m_controller is still held. QObject would drop the connection only after
    // this class's members are gone, and a change signalled in between would run refresh() on a
    // released pointer.
    QObject::disconnect(m_changes);
}

bool ReturnToCallBar::event(QEvent* event) {
    // The label is renewed before the button handles the event, which is passed on in either case.
    if (needsTexts(this, event)) {
        refresh();
    }
    return QAbstractButton::event(event);
}

// With a room named "Team" the label is "Return to call · Team"; without a name it ends after the
// first part.
void ReturnToCallBar::refresh() {
    QString label = localizedText(this, u"Return to call"_s, u"Дуудлага руу буцах"_s);
    const QString room = roomNameOf(*m_controller);
    if (!room.isEmpty()) {
        label += u" · "_s + room;
    }
    setText(label);
    // Asks for a repaint even if the label is unchanged, because paintEvent() also reads the
    // call's kind to pick the first icon.
    update();
}

// The width is 16 + 18 + 10 + text + 10 + 18 + 16, so 88 px plus the label. If the bar is made
// narrower, paintEvent() shortens the label.
QSize ReturnToCallBar::sizeHint() const {
    return {kBarInsets.left() + kBarIcon + kBarGap + fontMetrics().horizontalAdvance(text()) + kBarGap + kBarIcon +
                kBarInsets.right(),
            kBarHeight};
}

void ReturnToCallBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BrandColors& brand = BrandColors::of(this);
    painter.fillRect(rect(), isDown() ? brand.acceptFill.darker(115) : brand.acceptFill);
    const QRect content = rect().marginsRemoved(kBarInsets);
    // In a bar 48 px high the content runs from 8 and is 32 high, so the icons start at 8 + (32 -
    // 18) / 2 = 15.
    const qreal iconTop = content.top() + (content.height() - kBarIcon) / 2.0;
    paintCallIcon(painter, m_controller->kind() == CallKind::video ? CallIcon::videoCamera : CallIcon::handset,
                  QRectF(content.left(), iconTop, kBarIcon, kBarIcon), brand.onAccept);
    paintCallIcon(painter, CallIcon::openInFull, QRectF(content.right() - kBarIcon, iconTop, kBarIcon, kBarIcon), brand.onAccept);
    // An icon and a gap are kept free on both sides: in a bar 400 px wide the content is 368 wide,
    // so the label starts at 44 and has 368 - 56 = 312 px. Longer text is cut with an ellipsis at
    // the right, which keeps it off the second icon.
    const QRect label(content.left() + kBarIcon + kBarGap, content.top(), content.width() - 2 * (kBarIcon + kBarGap),
                      content.height());
    painter.setPen(brand.onAccept);
    painter.setFont(font());
    painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, label.width()));
}

} // namespace ravolin
