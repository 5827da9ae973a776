#include "features/calls/call_log_rows.h"

#include "core/async/detach.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/card_box.h"
#include "core/ui/divider.h"
#include "core/ui/person_tile.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/themed_text.h"
#include "core/ui/user_avatar.h"
#include "features/calls/call_controller.h"
#include "features/calls/call_peer_avatar.h"
#include "features/calls/call_texts.h"
#include "features/calls/group_call_actions.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ravolin {

namespace {

// The avatar's size, the direction icon's, the summary's most lines.
constexpr int kAvatarSize = 43;
constexpr int kDirectionIcon = 16;
constexpr int kSummaryLines = 2;
// The card's corners, and how far the lines between rows stay from its sides.
constexpr qreal kCardRadius = 20;
constexpr int kDividerInset = 12;

QString pick(const AppLocalizations& texts, const QString& english, const QString& mongolian) {
    return isMongolian(texts) ? mongolian : english;
}

CallDirection directionOf(const CallLogEntry& entry) {
    return std::visit([](const auto& e) { return e.direction; }, entry);
}

// The avatar's colour number, name and picture source.
struct AvatarLook {
    qint64 id = 0;
    QString name;
    std::optional<CallPeer> picture;
};

AvatarLook avatarLookOf(const AppLocalizations& texts, const CallLogEntry& entry) {
    if (const auto* direct = std::get_if<DirectCallLogEntry>(&entry)) {
        if (direct->peer.deleted) {
            return AvatarLook{direct->peer.userId, QString(), std::nullopt};
        }
        return AvatarLook{direct->peer.userId, callLogEntryName(texts, entry), direct->peer};
    }
    const auto& group = std::get<GroupCallLogEntry>(entry).group;
    return AvatarLook{group.id, callLogEntryName(texts, entry), CallPeer{group.id, std::nullopt, group.avatarUrl, false}};
}

AppIcon directionIconOf(const CallLogEntry& entry) {
    if (isMissedEntry(entry)) {
        return AppIcon::missedCall;
    }
    return directionOf(entry) == CallDirection::outgoing ? AppIcon::callMade : AppIcon::callReceived;
}

// The spoken label of the direction icon; a missed call's icon has none.
QString directionLabelOf(const AppLocalizations& texts, const CallLogEntry& entry) {
    if (isMissedEntry(entry)) {
        return QString();
    }
    return directionOf(entry) == CallDirection::outgoing ? pick(texts, QStringLiteral("Outgoing"), QStringLiteral("Залгасан"))
                                                         : pick(texts, QStringLiteral("Incoming"), QStringLiteral("Ирсэн"));
}

CallBackOffer directOffer(const AppLocalizations& texts, const DirectCallLogEntry& entry, const CallStartContext& context) {
    const QString name = callLogEntryName(texts, entry);
    CallBackOffer offer{entry.call.kind == CallKind::video ? AppIcon::videoCall : AppIcon::call,
                        pick(texts, QStringLiteral("Call ") + name + QStringLiteral(" back"), QStringLiteral("Буцааж залгах: ") + name),
                        nullptr};
    if (context.calls && !context.callActive && !entry.peer.deleted) {
        offer.run = [calls = std::weak_ptr(context.calls), entry] {
            if (const auto controller = calls.lock()) {
                detach(controller->startCall(entry.call.kind, entry.peer, entry.call.roomId), QStringLiteral("call: not started"));
            }
        };
    }
    return offer;
}

CallBackOffer groupOffer(const AppLocalizations& texts, const GroupCallLogEntry& entry, const CallStartContext& context,
                         const QList<ChatRoom>& rooms) {
    const auto room = std::find_if(rooms.begin(), rooms.end(), [&entry](const ChatRoom& r) { return r.id == entry.call.roomId; });
    const bool canCall = context.groupCalls && !context.callActive && room != rooms.end() && !room->isLeftGroup();
    const std::optional<LiveGroupCall> live = context.groupCalls ? context.groupCalls->liveCallIn(entry.call.roomId) : std::nullopt;
    const auto groupCalls = std::weak_ptr(context.groupCalls);
    if (live && !live->isFull()) {
        CallBackOffer offer{AppIcon::addCall, pick(texts, QStringLiteral("Join the group call"), QStringLiteral("Групп дуудлагад нэгдэх")),
                            nullptr};
        if (canCall) {
            offer.run = [groupCalls, live = *live] {
                if (const auto actions = groupCalls.lock()) {
                    detach(actions->joinGroupCall(live.id, live.kind), QStringLiteral("group call: not joined"));
                }
            };
        }
        return offer;
    }
    const QString name = callLogEntryName(texts, entry);
    CallBackOffer offer{entry.call.kind == CallKind::video ? AppIcon::videoCall : AppIcon::call,
                        pick(texts, QStringLiteral("Call ") + name + QStringLiteral(" again"), name + QStringLiteral(" руу дахин залгах")),
                        nullptr};
    if (canCall) {
        offer.run = [groupCalls, roomId = entry.call.roomId, kind = entry.call.kind] {
            if (const auto actions = groupCalls.lock()) {
                detach(actions->startGroupCall(roomId, kind), QStringLiteral("group call: not started"));
            }
        };
    }
    return offer;
}

} // namespace

QString callLogEntryName(const AppLocalizations& texts, const CallLogEntry& entry) {
    if (const auto* direct = std::get_if<DirectCallLogEntry>(&entry)) {
        const QString name = direct->peer.displayName.value_or(QString());
        return !direct->peer.deleted && !name.trimmed().isEmpty()
                   ? name
                   : pick(texts, QStringLiteral("Deleted user"), QStringLiteral("Устгагдсан хэрэглэгч"));
    }
    const QString name = std::get<GroupCallLogEntry>(entry).group.name.value_or(QString()).trimmed();
    return name.isEmpty() ? pick(texts, QStringLiteral("Group"), QStringLiteral("Групп")) : name;
}

bool isMissedEntry(const CallLogEntry& entry) {
    if (const auto* direct = std::get_if<DirectCallLogEntry>(&entry)) {
        return direct->isMissed();
    }
    return std::get<GroupCallLogEntry>(entry).missed;
}

CallBackOffer callBackOffer(const AppLocalizations& texts, const CallLogEntry& entry, const CallStartContext& context,
                            const QList<ChatRoom>& rooms) {
    if (const auto* direct = std::get_if<DirectCallLogEntry>(&entry)) {
        return directOffer(texts, *direct, context);
    }
    return groupOffer(texts, std::get<GroupCallLogEntry>(entry), context, rooms);
}

CallLogRow::CallLogRow(ProviderContainer& container, const CallLogEntry& entry, QWidget* parent)
    : QWidget(parent), m_container(container), m_entry(entry), m_avatar(new UserAvatar(0, QString(), kAvatarSize)),
      m_direction(new AppIconView(AppIcon::callReceived, kDirectionIcon, PaletteRole::textSecondary)),
      m_summary(PersonTile::subtitleText(QString())),
      m_callBack(new RvIconButton(AppIcon::call, QString(), {}, RvIconButtonVariant::primarySoft)) {
    setObjectName(QStringLiteral("call-") + callLogEntryId(entry));
    m_callBack->setObjectName(QStringLiteral("callBack-") + callLogEntryId(entry));
    m_summary->setWordWrap(true);
    m_summary->setMaxLines(kSummaryLines);
    auto* subtitle = new QWidget;
    auto* line = new QHBoxLayout(subtitle);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(m_direction, 0, Qt::AlignTop);
    line->addWidget(m_summary, 1);
    PersonTileParts parts;
    parts.leading = m_avatar;
    parts.subtitle = subtitle;
    parts.trailing = m_callBack;
    m_tile = new PersonTile(parts, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tile);
}

void CallLogRow::setEntry(const AppLocalizations& texts, const CallLogEntry& entry, const CallBackOffer& offer, const QDateTime& now) {
    m_entry = entry;
    const AvatarLook look = avatarLookOf(texts, entry);
    m_avatar->setColorNumber(look.id);
    m_avatar->setName(look.name);
    // The same picture is not loaded again.
    if (!m_pictureShown || look.picture != m_picture) {
        m_pictureShown = true;
        m_picture = look.picture;
        m_avatar->setPhoto(callPeerAvatarImage(m_container, look.picture));
    }
    const bool missed = isMissedEntry(entry);
    m_tile->setTitle(callLogEntryName(texts, entry));
    m_tile->titleLabel()->setRole(missed ? PaletteRole::danger : PaletteRole::textPrimary);
    const std::optional<QDateTime> createdAt = callLogEntryCreatedAt(entry);
    m_tile->setTrailingText(createdAt ? formatChatTime(*createdAt, now) : QString());
    m_direction->setIcon(directionIconOf(entry));
    m_direction->setRole(missed ? PaletteRole::danger : PaletteRole::textSecondary);
    m_direction->setAccessibleName(directionLabelOf(texts, entry));
    m_summary->setText(callSummaryText(texts, entry));
    m_callBack->setIcon(offer.icon);
    m_callBack->setToolTip(offer.label);
    m_callBack->setAccessibleName(offer.label);
    m_callBack->setOnPressed(offer.run);
}

CallsCard::CallsCard(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_column(new QWidget) {
    setObjectName(QStringLiteral("callsCard"));
    auto* rows = new QVBoxLayout(m_column);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    auto* card = new CardBox(m_column, QMargins(), kCardRadius);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}

void CallsCard::setEntries(const AppLocalizations& texts, const QList<CallLogEntry>& entries, const Offers& offers,
                           const QDateTime& now) {
    auto* rows = static_cast<QVBoxLayout*>(m_column->layout());
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item;
    }
    QHash<QString, CallLogRow*> kept;
    qsizetype dividers = 0;
    for (const CallLogEntry& entry : entries) {
        const QString id = callLogEntryId(entry);
        // A call the server listed twice shows once.
        if (kept.contains(id)) {
            continue;
        }
        CallLogRow* row = m_rows.take(id);
        if (!row) {
            row = new CallLogRow(m_container, entry, m_column);
        }
        row->setEntry(texts, entry, offers(entry), now);
        if (!kept.isEmpty()) {
            if (dividers == m_dividers.size()) {
                auto* divider = new QWidget(m_column);
                auto* inset = new QHBoxLayout(divider);
                inset->setContentsMargins(kDividerInset, 0, kDividerInset, 0);
                inset->addWidget(new Divider);
                m_dividers.append(divider);
            }
            rows->addWidget(m_dividers[dividers++]);
        }
        kept.insert(id, row);
        rows->addWidget(row);
    }
    while (m_dividers.size() > dividers) {
        delete m_dividers.takeLast();
    }
    for (CallLogRow* gone : std::as_const(m_rows)) {
        delete gone;
    }
    m_rows = std::move(kept);
}

} // namespace ravolin
