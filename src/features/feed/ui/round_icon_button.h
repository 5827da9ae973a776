#pragma once

#include "core/ui/app_icon.h"
#include "core/ui/tap_target.h"

namespace ravolin {

// A white mark on a dark disc, readable over any picture: the media viewer's buttons and
// a draft tile's remove button. Faint while disabled.
class RoundIconButton final : public TapTarget {
    Q_OBJECT
public:
    // The mark turned by turn degrees (a chevron pointing back, say).
    RoundIconButton(AppIcon icon, int side, const QString& key, QWidget* parent, qreal turn = 0);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    qreal m_turn;
};

} // namespace ravolin
