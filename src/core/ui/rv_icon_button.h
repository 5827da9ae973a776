#pragma once

#include "core/ui/app_icon.h"

#include <QAbstractButton>
#include <functional>

namespace ravolin {

enum class RvIconButtonVariant { primary, primarySoft, outlined };

// "RvIconButtonVariant." followed by the value's name.
QString toString(RvIconButtonVariant variant);

// The app's square icon button: a rounded box (key "iconButtonBox") holding the icon,
// inside a tap area of at least 48 px. Without an action it is disabled: drawn at 40 %
// opacity, without shadow, ignoring taps.
class RvIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    RvIconButton(AppIcon icon, const QString& tooltip, std::function<void()> onPressed,
                 RvIconButtonVariant variant = RvIconButtonVariant::primarySoft, QWidget* parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    void setIcon(AppIcon icon);
    AppIcon icon() const { return m_icon; }
    RvIconButtonVariant variant() const { return m_variant; }
    void setVariant(RvIconButtonVariant variant);
    // Box side, corner radius and icon size; 40, 12 and 20 unless set.
    void setGeometryOfBox(qreal boxSize, qreal cornerRadius, qreal iconSize);

    qreal boxSize() const { return m_boxSize; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    class Box;

    void layOutBox();

    AppIcon m_icon;
    RvIconButtonVariant m_variant;
    std::function<void()> m_onPressed;
    qreal m_boxSize = 40;
    qreal m_cornerRadius = 12;
    qreal m_iconSize = 20;
    Box* m_box;
};

} // namespace ravolin
