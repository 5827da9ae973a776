#pragma once

#include <QObject>

class QWidget;

namespace ravolin {

// Reports the road from process start to the app's first painted frame (the splash)
// and to its first real screen (the sign-in page, the home, or another page a session
// state leads to), then quits at the one asked for. The start-up benchmark starts the
// program with RAVOLIN_EXIT_ON_FIRST_FRAME or RAVOLIN_EXIT_ON_FIRST_SCREEN set; each
// moment is printed on standard output as "first-frame <ns>" or "first-screen <ns>",
// read on the monotonic clock that the benchmark reads before starting the process.
class FirstFrameProbe final : public QObject {
    Q_OBJECT
public:
    enum class Stop { firstFrame, firstScreen };

    static bool requested();
    static void watch(QWidget* view);

    // Whether a widget belongs to one of the app's real screens rather than the splash.
    static bool isOnRealScreen(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrameProbe(QWidget* view, Stop stop);
    void report(const char* moment);

    QWidget* m_view;
    Stop m_stop;
    bool m_framePainted = false;
};

} // namespace ravolin
