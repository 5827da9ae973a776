#pragma once

#include <QObject>

class QWidget;

namespace ravolin {

// Quits the application once the watched view (or anything in it) has painted its first frame. The
// start-up benchmark starts the program with RAVOLIN_EXIT_ON_FIRST_FRAME set to time
// the road from process start to the first frame.
class FirstFrameProbe final : public QObject {
    Q_OBJECT
public:
    static bool requested();
    static void watch(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FirstFrameProbe(QObject* parent) : QObject(parent) {}
};

} // namespace ravolin
