#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace ravolin {

// Shows page over the whole window of anchor, on top of everything in it and following
// its size, with the keyboard focus, until the page goes (it closes itself by being
// deleted). The focus goes back to where it was when the page goes.
void showFullScreenPage(QWidget* anchor, QWidget* page);

// Keeps a full-screen page the size of its window.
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
