#pragma once

#include "core/theme/app_palette.h"
#include "core/ui/tap_target.h"

#include <QRectF>
#include <functional>

class QPainter;

namespace ravolin {

// An icon of any of the app's sets, centred in a square and painted in a palette role;
// with a tap action it is a button.
class IconMark final : public TapTarget {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter& painter, const QRectF& box, const QColor& color)>;

    IconMark(Paint paint, int side, int iconSide, PaletteRole role, const QString& key, QWidget* parent = nullptr);

protected:
    void tapActionChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    Paint m_paint;
    int m_iconSide;
    PaletteRole m_role;
};

} // namespace ravolin
