#pragma once

#include "features/calls/call_icons.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

namespace ravolin {

// A round control of the call screens: a 54 px circle with the icon over a label of at
// most two lines, 92 px wide in all. Its fill is the given background, else the brand's
// active or idle fill; an idle one without a background of its own is outlined. Without
// an action it is drawn faint and ignores taps. One node for assistive technologies: a
// button named by its label, checkable when it has a toggled state.
class CallControlButton final : public QAbstractButton {
    Q_OBJECT
public:
    // The space between the circle and the label on the one-to-one screens.
    static constexpr int kLabelGap = 8;

    CallControlButton(CallIcon icon, const QString& label, QWidget* parent = nullptr, int labelGap = kLabelGap);

    void setCallIcon(CallIcon icon);
    void setLabel(const QString& label);
    // None disables the button.
    void setAction(std::function<void()> action);
    void setColors(std::optional<QColor> background, std::optional<QColor> foreground);
    void setActive(bool active);
    void setToggled(std::optional<bool> toggled);

    CallIcon callIcon() const { return m_icon; }
    bool isActive() const { return m_active; }
    bool hasAction() const { return static_cast<bool>(m_action); }
    // The circle's fill and the icon's colour as painted now.
    QColor fillColor() const;
    QColor iconColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QFont labelFont() const;
    QStringList labelLines() const;

    CallIcon m_icon;
    int m_labelGap;
    std::function<void()> m_action;
    std::optional<QColor> m_background;
    std::optional<QColor> m_foreground;
    bool m_active = false;
};

} // namespace ravolin
