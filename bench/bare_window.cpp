// The baseline of the start-up benchmark: a bare Qt window of the app's size that
// quits after its first painted frame. Its first frame is also its real screen: both
// moments are printed, on the monotonic clock, as the app's probe prints them.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace {

class QuitOnFirstPaint final : public QWidget {
protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            const long long now = std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
            std::printf("first-frame %lld\nfirst-screen %lld\n", now, now);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return handled;
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QuitOnFirstPaint window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1280, 800);
    window.show();
    return application.exec();
}
