#pragma once

#include "core/state/consumer_widget.h"
#include "features/calls/call_overlay_choice.h"

#include <QList>
#include <QMetaObject>
#include <memory>

namespace ravolin {

class CallController;
class CallOverlayHost;
class GroupCallOverlaySource;
class SystemCallUi;

// Chooses the call view over the app from the one-to-one and the group calls, and
// hands it to its host: while signed in it watches both calls and rebuilds at each of
// their changes, makes a new view only when the choice of view changes (a screen that
// stays follows its call by itself), puts up the return bar under a hidden group call,
// and copies the desktop's accessible-navigation setting into both calls. It shows
// nothing itself.
class CallOverlay final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit CallOverlay(CallOverlayHost& host);
    ~CallOverlay() override;

    void setSignedIn(bool signedIn);
    // What the overlay shows now.
    const CallOverlayChoice& choice() const { return m_choice; }

protected:
    void rebuild() override;

private:
    void follow(std::shared_ptr<CallController> direct, std::shared_ptr<GroupCallOverlaySource> group);
    void apply();
    QWidget* makeView(CallOverlayView view);

    CallOverlayHost& m_host;
    bool m_signedIn = false;
    // Shows ringing calls in its own way unless the app shows them.
    std::shared_ptr<SystemCallUi> m_systemUi;
    std::shared_ptr<CallController> m_direct;
    std::shared_ptr<GroupCallOverlaySource> m_group;
    QList<QMetaObject::Connection> m_changes;
    CallOverlayChoice m_choice;
};

} // namespace ravolin
