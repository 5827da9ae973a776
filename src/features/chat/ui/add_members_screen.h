#pragma once

#include "core/state/consumer_widget.h"
#include "features/chat/data/chat_room.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class QPushButton;

namespace ravolin {

class MemberPicker;
class ThemedText;

// The page on which a member of a group chooses people to add: friends (once they have
// loaded) and chat peers who are not in the group, at most limit of them ("addLimit" says
// why more are refused). "Add" ("addChosen") closes it with the chosen ids.
class AddMembersScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    struct Setup {
        // The room list when the page opened.
        QList<ChatRoom> rooms;
        // The members now: they are not offered.
        QList<qint64> existing;
        QString title;
        int limit = 0;
    };

    AddMembersScreen(ProviderContainer& container, Setup setup, std::function<void(QList<qint64>)> onAdd,
                     QWidget* parent = nullptr);

    const QList<qint64>& selected() const { return m_selected; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    Setup m_setup;
    std::function<void(QList<qint64>)> m_onAdd;
    QList<qint64> m_selected;
    ThemedText* m_title;
    QPushButton* m_add;
    ThemedText* m_limit;
    MemberPicker* m_picker;
};

// Shows AddMembersScreen over anchor's window; the chosen ids, or none when it was left.
QCoro::Task<std::optional<QList<qint64>>> showAddMembersScreen(QWidget* anchor, ProviderContainer& container,
                                                               AddMembersScreen::Setup setup);

} // namespace ravolin
