#pragma once

#include "core/state/consumer_widget.h"

#include <QPointer>

namespace ravolin {

class AppRouter;

// Draws the app's pages and, above them, the view of the current call. The call view
// shows only while the session is signed in; it reaches the router (and its back-button
// dispatcher, see CallOverlayHolder) through the host.
class CallOverlayHost final : public ConsumerWidget {
    Q_OBJECT
public:
    CallOverlayHost(AppRouter& router, QWidget* child, QWidget* parent);

    AppRouter& router() const { return m_router; }
    bool isSignedIn() const { return m_signedIn; }

    // Puts view over the pages, filling the host, in place of (and deleting) the previous
    // one; null leaves none.
    void setCallView(QWidget* view);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCallView();

    AppRouter& m_router;
    QWidget* m_child;
    QPointer<QWidget> m_callView;
    bool m_signedIn = false;
};

} // namespace ravolin
