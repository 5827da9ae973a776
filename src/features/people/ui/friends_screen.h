#pragma once

#include "core/state/consumer_widget.h"

namespace ravolin {

class PeopleListBody;
class PeoplePageBar;

// "/home/me/friends": the signed-in user's friends in the server's order; a row opens
// the friend's profile in the me branch with the friend's record shown at once.
class FriendsScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit FriendsScreen(QWidget* parent);

    PeopleListBody* body() const { return m_body; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    PeoplePageBar* m_bar;
    PeopleListBody* m_body;
};

} // namespace ravolin
