#pragma once

#include <QGradientStops>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace ravolin {

class AuthBubble;

// The soft gradient behind the auth pages with four translucent bubbles, the child
// filling it. Inside another AuthBackground it shows only its child, so a page inside
// the wide layout gets no second background.
class AuthBackground final : public QWidget {
    Q_OBJECT
public:
    explicit AuthBackground(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    // Whether an AuthBackground lies above this one (it then draws nothing of its own).
    bool isNested() const;
    const QList<AuthBubble*>& bubbles() const { return m_bubbles; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    // The theme's gradient, top-left to bottom-right.
    QGradientStops gradientStops() const;

    QPointer<QWidget> m_child;
    QList<AuthBubble*> m_bubbles;
    // The gradient as last painted, kept for repaints until the size or the theme's
    // colours change.
    QImage m_gradient;
    QGradientStops m_gradientStops;
};

} // namespace ravolin
