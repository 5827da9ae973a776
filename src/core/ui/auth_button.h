#pragma once

#include "core/ui/app_icon.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace ravolin {

// The large buttons of the auth pages: at least 52 high, as wide as their column, corners
// of radius 16, no outline except the outlined kind's border.
enum class AuthButtonKind {
    // The button colour, the on-button colour for its content.
    filled,
    // The surface colour with a border, content in the text colour.
    outlined,
    // Black with white content under a light theme, white with black content under a dark one.
    apple,
};

class AuthButton : public QAbstractButton {
    Q_OBJECT
public:
    AuthButton(AuthButtonKind kind, const QString& key, QWidget* parent = nullptr);

    AuthButtonKind kind() const { return m_kind; }
    void setLabel(const QString& label);
    QString label() const { return text(); }
    void setLeadingIcon(std::optional<AppIcon> icon);
    void setTrailingIcon(std::optional<AppIcon> icon);
    // A painted mark before the label (the Google mark), at the given opacity.
    void setLeadingPainter(std::function<void(QPainter&, const QRectF&)> paint, qreal opacity = 1);
    qreal leadingOpacity() const { return m_leadingOpacity; }
    // Runs when the button is pressed; without one the button is disabled.
    void setOnPressed(std::function<void()> action);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The content colour the button paints with now.
    QColor contentColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Paints what stands in place of the label; the default is the icons and the label.
    virtual void paintContent(QPainter& painter, const QRectF& box, const QColor& color);

    void paintLabelRow(QPainter& painter, const QRectF& box, const QColor& color, const QString& text,
                       std::optional<AppIcon> leading, std::optional<AppIcon> trailing);

private:
    QColor fillColor() const;

    AuthButtonKind m_kind;
    std::optional<AppIcon> m_leading;
    std::optional<AppIcon> m_trailing;
    std::function<void(QPainter&, const QRectF&)> m_leadingPainter;
    qreal m_leadingOpacity = 1;
    std::function<void()> m_onPressed;
};

} // namespace ravolin
