#pragma once

#include "core/ui/app_icon.h"
#include "features/calls/call_log_entry.h"
#include "features/calls/chat_call_action.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>

namespace ravolin {

class AppIconView;
class AppLocalizations;
class PersonTile;
class ProviderContainer;
class RvIconButton;
class ThemedText;
class UserAvatar;

// How a history row names the other side: the peer's name as sent ("Deleted user" for
// a deleted or nameless peer), or the group's trimmed name ("Group" without one).
QString callLogEntryName(const AppLocalizations& texts, const CallLogEntry& entry);
// Whether the row tells of a call I missed.
bool isMissedEntry(const CallLogEntry& entry);

// What the button at the end of a history row offers: calling the peer back, calling
// the group again, or joining the group's live call while it has room.
struct CallBackOffer {
    AppIcon icon = AppIcon::call;
    QString label;
    // None: shown disabled.
    std::function<void()> run;
};

// rooms: the signed-in user's rooms, where a group entry finds its room. Nothing runs
// while a call is going on, without the controller the entry needs, for a deleted
// peer, or for a group I left.
CallBackOffer callBackOffer(const AppLocalizations& texts, const CallLogEntry& entry, const CallStartContext& context,
                            const QList<ChatRoom>& rooms);

// One past call (key "call-" and the call id): the other side's avatar and name (in
// the error colour when I missed it), the time, a direction icon with the call's
// summary, and the call-back button ("callBack-" and the call id).
class CallLogRow final : public QWidget {
    Q_OBJECT
public:
    CallLogRow(ProviderContainer& container, const CallLogEntry& entry, QWidget* parent = nullptr);

    const CallLogEntry& entry() const { return m_entry; }
    void setEntry(const AppLocalizations& texts, const CallLogEntry& entry, const CallBackOffer& offer, const QDateTime& now);

    PersonTile* tile() const { return m_tile; }
    ThemedText* summary() const { return m_summary; }
    AppIconView* directionIcon() const { return m_direction; }
    RvIconButton* callBack() const { return m_callBack; }

private:
    ProviderContainer& m_container;
    CallLogEntry m_entry;
    bool m_pictureShown = false;
    std::optional<CallPeer> m_picture;
    UserAvatar* m_avatar;
    AppIconView* m_direction;
    ThemedText* m_summary;
    RvIconButton* m_callBack;
    PersonTile* m_tile;
};

// The card of the history's rows (key "callsCard"), one row per entry in order, with
// inset lines between them. Rows of entries it showed before are kept.
class CallsCard final : public QWidget {
    Q_OBJECT
public:
    using Offers = std::function<CallBackOffer(const CallLogEntry& entry)>;

    CallsCard(ProviderContainer& container, QWidget* parent = nullptr);

    void setEntries(const AppLocalizations& texts, const QList<CallLogEntry>& entries, const Offers& offers,
                    const QDateTime& now);
    CallLogRow* rowOf(const QString& callId) const { return m_rows.value(callId); }

private:
    ProviderContainer& m_container;
    QWidget* m_column;
    QHash<QString, CallLogRow*> m_rows;
    QList<QWidget*> m_dividers;
};

} // namespace ravolin
