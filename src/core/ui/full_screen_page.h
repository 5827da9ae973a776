#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ravolin {

// The widget that pages and sheets over anchor's screen lie in: the outermost widget that
// carries a theme (the app's root, which fills the window), so that they take its theme
// and texts; anchor's window where none does.
QWidget* overlayHostOf(const QWidget* anchor);

// Shows page over the whole window of anchor, on top of everything in it and following
// its size, with the keyboard focus, until the page goes (it closes itself by being
// deleted). The focus goes back to where it was when the page goes.
void showFullScreenPage(QWidget* anchor, QWidget* page);

// Keeps a full-screen page the size of the widget it lies in.
class FullScreenPageFit final : public QObject {
public:
    FullScreenPageFit(QWidget* window, QWidget* page);
    ~FullScreenPageFit() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QWidget* m_page;
    QPointer<QWidget> m_previousFocus;
};

} // namespace ravolin
