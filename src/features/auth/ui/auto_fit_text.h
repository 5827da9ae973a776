#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/width_measures.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace ravolin {

// Most shrinking steps before the size is kept as it is.
inline constexpr int kAutoFitMaxSteps = 40;
// Smallest font size shrinking goes down to.
inline constexpr qreal kAutoFitMinFontSize = 4;

// The font size at which the widest word of a text fits available, starting from
// baseSize: each step scales the size by available / measure (a little less), by at least
// half a point, never below kAutoFitMinFontSize, for at most kAutoFitMaxSteps steps.
// widestWordAt answers the widest word's width at a size.
qreal fitFontSize(qreal baseSize, qreal available, const std::function<qreal(qreal size)>& widestWordAt);

// A text in a base style that shrinks until its longest word fits on one line; the text
// wraps between words, never inside one. Painted from the palette in force, so it follows
// a theme change. The space it fits into is its maximum width when one is set, else its
// own width.
class AutoFitText : public QWidget {
    Q_OBJECT
public:
    AutoFitText(const QString& text, const TextStyle& style, PaletteRole role, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    void setMaximumTextWidth(std::optional<qreal> width);
    // Marks the text as a heading for assistive technology.
    void setHeading(bool heading);

    // The font size in use at the current width.
    qreal fittedFontSize() const;
    const TextStyle& baseStyle() const { return m_style; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The text at one width: the font size it fits at and the height its lines take.
    struct Fit {
        qreal fontSize = 0;
        int height = 0;
    };

    Fit fitFor(int width) const;
    Fit measureFit(int width) const;
    qreal fittedSizeFor(qreal width) const;
    QFont fontAt(qreal size) const;
    qreal lineHeightAt(qreal size) const;
    qreal availableFor(qreal width) const;
    // Forgets every measure: the text or the space it fits into changed.
    void textChanged();

    QString m_text;
    TextStyle m_style;
    PaletteRole m_role;
    std::optional<qreal> m_maxWidth;
    // Each fit measures every word at every size it tries.
    mutable WidthMeasures<Fit> m_fits;
    mutable std::optional<int> m_naturalWidth;
};

// The headline of the auth pages: fits the width it is given.
class AutoFitHeadline final : public AutoFitText {
    Q_OBJECT
public:
    AutoFitHeadline(const QString& text, const TextStyle& style, QWidget* parent = nullptr);
};

} // namespace ravolin
