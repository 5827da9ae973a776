// The baseline of the start-up benchmark: a bare Qt window of the app's size that
// quits after its first painted frame.
#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

class QuitOnFirstPaint final : public QWidget {
protected:
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint) {
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return handled;
    }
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
