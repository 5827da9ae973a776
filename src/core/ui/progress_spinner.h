#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace ravolin {

// The app's circular progress indicator: an arc that turns while the widget shows.
class ProgressSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(QWidget* parent = nullptr, int diameter = 36);

    void setColor(const QColor& color);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QColor m_color{0x4F, 0x46, 0xE5};
    QTimer m_ticker;
};

} // namespace ravolin
