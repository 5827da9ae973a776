#pragma once

#include "core/state/consumer_widget.h"
#include "features/people/user.h"

#include <QHash>
#include <QList>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace ravolin {

class ContactCallButtons;
class EmptyState;
class ErrorRetryView;
class LoadingView;
class ModalSheet;
class SectionHeader;

// The sheet behind the calls tab's "New call": every friend (signed out: none), each a
// row ("contact-" and the user id) with the voice and video buttons; "No friends yet"
// with "Find people" ("newCallFindPeople"), which closes the sheet and opens the people
// search; a spinner while the friends load, and their failure with a retry.
class NewCallSheet final : public ConsumerWidget {
    Q_OBJECT
public:
    NewCallSheet(ProviderContainer& container, std::function<void()> close, QWidget* parent = nullptr);

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    void showFriends(const QList<User>& friends, bool canCall);
    void findPeople();

    std::function<void()> m_close;
    LoadingView* m_loading;
    ErrorRetryView* m_error = nullptr;
    EmptyState* m_empty;
    QScrollArea* m_scroller;
    SectionHeader* m_header;
    QVBoxLayout* m_rows;
    QList<User> m_shownFriends;
    QList<QWidget*> m_friendRows;
    QList<ContactCallButtons*> m_buttons;
};

// Opens the new-call sheet over anchor's window, at most 72 % of its height.
ModalSheet* showNewCallSheet(QWidget* anchor, ProviderContainer& container);

} // namespace ravolin
