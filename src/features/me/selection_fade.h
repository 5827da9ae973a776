#pragma once

#include <QObject>

class QVariantAnimation;
class QWidget;

namespace ravolin {

// How strongly a control shows its selected look, from 0 to 1. A change of selection on
// a shown control moves it there over 160 ms on the ease-out curve, repainting the
// control at each step; on a hidden one it is there at once.
class SelectionFade final : public QObject {
    Q_OBJECT
public:
    SelectionFade(QWidget* control, bool selected);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    qreal value() const { return m_value; }

private:
    QWidget* m_control;
    QVariantAnimation* m_animation;
    bool m_selected;
    qreal m_value;
};

} // namespace ravolin
