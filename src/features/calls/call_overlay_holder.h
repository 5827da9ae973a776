#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

namespace ravolin {

class BackButtonDispatcher;
class ChildBackButtonDispatcher;

// Sits in a call view while the view shows. It has no content; it makes the user's
// "back" count as handled, so that no page below the call closes.
class CallOverlayHolder final : public QWidget {
    Q_OBJECT
public:
    // dispatcher is the router's back-button dispatcher.
    explicit CallOverlayHolder(BackButtonDispatcher& dispatcher, QWidget* parent = nullptr);
    ~CallOverlayHolder() override;

    // Moves the hold to another dispatcher.
    void setBackButtonDispatcher(BackButtonDispatcher& dispatcher);

private:
    void hold(BackButtonDispatcher& dispatcher);
    void release();

    std::unique_ptr<ChildBackButtonDispatcher> m_child;
    int m_callback = 0;
};

} // namespace ravolin
