#pragma once

#include <QWidget>
#include <functional>

namespace ravolin {

// Base of the painted controls that take taps: a click released inside the widget, or
// Space or Enter while it has focus. A long press is the desktop's secondary click
// (right click or the menu key). Without an action the widget ignores both.
class TapTarget : public QWidget {
    Q_OBJECT
public:
    explicit TapTarget(QWidget* parent = nullptr);

    void setOnTap(std::function<void()> action);
    void setOnLongPress(std::function<void()> action);
    bool hasTapAction() const { return static_cast<bool>(m_onTap); }
    bool hasLongPressAction() const { return static_cast<bool>(m_onLongPress); }

protected:
    // True while a press that may become a tap is held.
    bool isPressed() const { return m_pressed; }
    // Called after the tap action was set or removed.
    virtual void tapActionChanged() {}

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setPressed(bool pressed);
    void updateInteraction();

    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    bool m_pressed = false;
};

} // namespace ravolin
