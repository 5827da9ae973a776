#pragma once

#include "core/state/consumer_widget.h"

#include <QPointer>

namespace ravolin {

class BackButtonDispatcher;
class CallOverlay;
class ReturnBarInset;

// Draws the app's pages and, above them, the view of the current call, which its
// CallOverlay chooses; the view shows only while the session is signed in. While a view
// shows, the pages take no keyboard focus, assistive technologies do not reach them,
// and the user's back (through the router's dispatcher) closes nothing.
class CallOverlayHost final : public ConsumerWidget {
    Q_OBJECT
public:
    // back is the router's back-button dispatcher.
    CallOverlayHost(BackButtonDispatcher& back, QWidget* child, QWidget* parent);
    ~CallOverlayHost() override;

    bool isSignedIn() const { return m_signedIn; }
    // A call view is on screen.
    bool isShowingCallView() const { return m_callView && m_signedIn; }
    QWidget* callView() const { return m_callView; }
    ReturnBarInset& pages() const { return *m_pages; }
    CallOverlay& overlay() const { return *m_overlay; }

    // Puts view over the pages, filling the host, in place of the previous one, which
    // goes at once and is deleted on a later turn; null leaves none. A view that comes where none was runs its first appearance
    // on a later turn, unless it is gone by then: the focused control loses the keyboard
    // focus, the window's open sheets, menus and window-modal dialogs close (a dialog is
    // rejected), and a non-empty announcement is told to assistive technologies.
    void setCallView(QWidget* view, const QString& announcement = {});
    // The bar at the top that brings a hidden call screen back, barHeight high, with the
    // pages below it; null: none. Replaces the previous one as a view is replaced.
    void setReturnBar(QWidget* bar, int barHeight);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCallView();
    void appear(const QString& announcement);
    void closePopups();

    BackButtonDispatcher& m_back;
    ReturnBarInset* m_pages;
    QPointer<QWidget> m_callView;
    QPointer<QWidget> m_returnBar;
    int m_barHeight = 0;
    CallOverlay* m_overlay;
    bool m_signedIn = false;
};

} // namespace ravolin
