#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ravolin {

class BackButtonDispatcher;

// The desktop's "back": Escape in the window, and the mouse's back button anywhere over
// area, go to the dispatcher (and so to whoever took priority there, else the router).
class DesktopBackActions final : public QObject {
    Q_OBJECT
public:
    // Lives as long as area.
    DesktopBackActions(QWidget* area, BackButtonDispatcher& dispatcher);
    ~DesktopBackActions() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_area;
    BackButtonDispatcher& m_dispatcher;
};

} // namespace ravolin
