#pragma once

#include <QWidget>

class QPainter;

namespace ravolin {

// What a picture that failed to load shows in its place: its box filled, with the
// broken-image icon in the middle.
void paintBrokenImage(QPainter& painter, const QRect& box, const QColor& fill, const QColor& icon);

// The placeholder in the field fill colour, or in the colour scheme's highest surface
// container colour.
class BrokenImageBox final : public QWidget {
    Q_OBJECT
public:
    enum class Fill { fieldFill, schemeHighest };

    explicit BrokenImageBox(Fill fill = Fill::fieldFill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill m_fill;
};

inline BrokenImageBox* brokenImageBox(QWidget* parent = nullptr) {
    return new BrokenImageBox(BrokenImageBox::Fill::fieldFill, parent);
}

inline BrokenImageBox* brokenImageSchemeBox(QWidget* parent = nullptr) {
    return new BrokenImageBox(BrokenImageBox::Fill::schemeHighest, parent);
}

} // namespace ravolin
