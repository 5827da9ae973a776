#pragma once

#include "core/state/consumer_widget.h"
#include "features/chat/data/chat_room.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class QAbstractButton;
class QPushButton;

namespace ravolin {

class MemberPicker;
class ThemedText;

// The page on which a member of a group chooses people to add: friends (once they have
// loaded) and chat peers who are not in the group, at most limit of them ("addLimit" says
// why more are refused). "Add" ("addChosen") ends it with the chosen ids; going back
// ("back", or Escape) ends it with none.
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

    using Done = std::function<void(std::optional<QList<qint64>>)>;

    AddMembersScreen(ProviderContainer& container, Setup setup, Done onDone, QWidget* parent = nullptr);

    const QList<qint64>& selected() const { return m_selected; }
    void setOnDone(Done onDone) { m_onDone = std::move(onDone); }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(std::optional<QList<qint64>> chosen);

    Setup m_setup;
    Done m_onDone;
    QList<qint64> m_selected;
    QAbstractButton* m_back;
    ThemedText* m_title;
    QPushButton* m_add;
    ThemedText* m_limit;
    MemberPicker* m_picker;
};

// Pushes AddMembersScreen as a page over anchor's window; the chosen ids, or none when
// the user went back.
QCoro::Task<std::optional<QList<qint64>>> showAddMembersScreen(QWidget* anchor, ProviderContainer& container,
                                                               AddMembersScreen::Setup setup);

} // namespace ravolin
