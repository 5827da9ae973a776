#pragma once

#include <QWidget>
#include <optional>

namespace ravolin {

// The product mark at a given height: the dark-theme artwork under a dark theme, the
// light one otherwise, unless a surface of its own (a call screen) fixes one. Announced
// as "Ravolin".
class BrandMark final : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int height, QWidget* parent = nullptr, std::optional<bool> darkArtwork = std::nullopt);

    // The resource of the artwork for a theme.
    static QString assetFor(bool darkTheme);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
    std::optional<bool> m_darkArtwork;
};

} // namespace ravolin
