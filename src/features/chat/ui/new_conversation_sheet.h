#pragma once

#include "core/state/consumer_widget.h"
#include "features/people/user.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace ravolin {

class EmptyState;
class ErrorRetryView;
class LoadingView;
class ModalSheet;
class PersonTile;
class ProgressSpinner;
class SectionHeader;
class ThemedText;

// The sheet that starts a conversation: "Create group" ("newGroup"), "Find people"
// ("findPeople"), then the friends ("newChat-" + id); a friend's row opens the direct
// chat with them. One chat opens at a time; a failure leaves the sheet as it was.
class NewConversationSheet final : public ConsumerWidget {
    Q_OBJECT
public:
    // close ends the sheet around it before the page changes.
    NewConversationSheet(ProviderContainer& container, std::function<void()> close, QWidget* parent = nullptr);

    QCoro::Task<> openDirect(User friendUser);
    std::optional<qint64> opening() const { return m_opening; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    void goTo(const QString& location);
    void showFriends(const QList<User>& friends);

    std::function<void()> m_close;
    std::optional<qint64> m_opening;
    ThemedText* m_title;
    ThemedText* m_hint;
    PersonTile* m_createGroup;
    PersonTile* m_findPeople;
    LoadingView* m_loading;
    ErrorRetryView* m_error = nullptr;
    EmptyState* m_empty;
    SectionHeader* m_friendsHeader;
    QVBoxLayout* m_friendsColumn;
    QList<User> m_shownFriends;
    QHash<qint64, PersonTile*> m_friendRows;
    QHash<qint64, ProgressSpinner*> m_spinners;
};

// Opens NewConversationSheet over anchor's window as a bottom sheet.
ModalSheet* showNewConversationSheet(QWidget* anchor, ProviderContainer& container);

} // namespace ravolin
