#pragma once

#include <QWidget>

namespace ravolin {

// The product mark at a given height: the dark-theme artwork under a dark theme, the
// light one otherwise. Announced as "Ravolin".
class BrandMark final : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int height, QWidget* parent = nullptr);

    // The resource of the artwork for a theme.
    static QString assetFor(bool darkTheme);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
};

} // namespace ravolin
