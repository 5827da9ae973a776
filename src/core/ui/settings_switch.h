#pragma once

#include <QAbstractButton>
#include <functional>

namespace ravolin {

// An on-off switch that draws itself alike on every platform and shows the value it is
// given. A click asks onChanged for the other value; the switch keeps showing its own
// until it is given a new one, so that a change that fails to stick shows no false
// state. Without onChanged it is disabled. Announced as a toggle with its value.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSwitch(bool value, std::function<void(bool value)> onChanged, QWidget* parent = nullptr);

    bool value() const { return isChecked(); }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool value)> onChanged);

    QSize sizeHint() const override { return {44, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(bool)> m_onChanged;
};

} // namespace ravolin
