#pragma once

#include "core/state/consumer_widget.h"
#include "features/people/user.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ravolin {

class EmptyState;
class ErrorRetryView;
class PeoplePageBar;
class ProgressSpinner;

// "/home/me/blocked": the people I blocked, in the server's order, each a row
// ("blocked-" + id) with "Unblock" ("unblock-" + id). While a row's unblock runs its
// button is off; unblocks of different rows run side by side. An unblocked row leaves
// when the list has reloaded; a failed one stays, its failure told in a snack bar.
class BlockedPeopleScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit BlockedPeopleScreen(QWidget* parent);

    QCoro::Task<> unblockRow(qint64 userId);
    const QSet<qint64>& busyIds() const { return m_busy; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    void showRows(const QList<User>& users);

    PeoplePageBar* m_bar;
    ProgressSpinner* m_spinner;
    ErrorRetryView* m_error;
    EmptyState* m_empty;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
    QList<User> m_shown;
    QList<QWidget*> m_rowWidgets;
    QHash<qint64, QPushButton*> m_unblockButtons;
    QSet<qint64> m_busy;
};

} // namespace ravolin
