#pragma once

#include <QPointer>
#include <QQueue>
#include <QWidget>
#include <memory>

namespace ravolin {

class ThemedText;
class Timer;
class TimerFactory;

// Shows short messages in a floating bar at the bottom of a window, one at a time,
// each for 4 s; later ones wait in order. Widgets of the window find it with find().
class SnackBarHost final : public QWidget {
    Q_OBJECT
public:
    enum class Tone { normal, error };

    explicit SnackBarHost(QWidget* window);
    SnackBarHost(QWidget* window, TimerFactory& timers);
    ~SnackBarHost() override;

    // The host of the window that widget is in, or null.
    static SnackBarHost* find(const QWidget* widget);

    // Shows text once the snack bars before it have gone.
    void enqueue(const QString& text, Tone tone = Tone::normal);
    // Removes the snack bar showing now; the next one in line follows.
    void hideCurrent();

    // The text showing now, empty when none shows.
    QString currentText() const;
    Tone currentTone() const { return m_current.tone; }
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Message {
        QString text;
        Tone tone = Tone::normal;
    };

    void showNext();
    void place();

    QPointer<QWidget> m_window;
    TimerFactory& m_timers;
    QQueue<Message> m_waiting;
    Message m_current;
    bool m_showing = false;
    std::unique_ptr<Timer> m_hideTimer;
    ThemedText* m_text;
};

// Shows text in a snack bar of screen's window for 4 s, behind any showing now. Does
// nothing when the screen is gone or its window has no snack-bar host.
void showSnackText(const QPointer<QWidget>& screen, const QString& text);

// Replaces the snack bar showing now with text (in the danger colour when error is
// set). Does nothing when there is no snack-bar host above context.
void showToast(const QPointer<QWidget>& context, const QString& text, bool error = false);

} // namespace ravolin
