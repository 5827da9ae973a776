#pragma once

#include "core/state/consumer_widget.h"
#include "features/people/friend_actions.h"

#include <QCoroTask>
#include <QSet>

class QStackedWidget;

namespace ravolin {

class PeopleListBody;
class PeoplePageBar;
class ProfileTabChip;

// "/home/me/requests": the requests received ("incomingTab", first) and sent
// ("outgoingTab"). A received one is accepted ("accept-" + id) or declined ("decline-" +
// id), a sent one cancelled ("cancel-" + id); a row's buttons are off while its action
// runs, rows of other people stay usable. A handled request leaves with the reload of
// its list; a failure with a text shows it in a snack bar.
class FriendRequestsScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    using FriendAction = QCoro::Task<Friendship> (FriendActionsNotifier::*)(qint64, std::optional<CancelToken>);

    explicit FriendRequestsScreen(QWidget* parent);

    QCoro::Task<> runRequestAction(qint64 userId, FriendAction action);
    void showTab(bool incoming);
    const QSet<qint64>& busyIds() const { return m_busy; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    QWidget* receivedRow(const User& user);
    QWidget* sentRow(const User& user);
    void openProfile(const User& user);
    void showBusy();

    PeoplePageBar* m_bar;
    ProfileTabChip* m_incomingTab;
    ProfileTabChip* m_outgoingTab;
    QStackedWidget* m_pages;
    PeopleListBody* m_received;
    PeopleListBody* m_sent;
    QSet<qint64> m_busy;
};

} // namespace ravolin
