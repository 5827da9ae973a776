#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"
#include "core/ui/width_measures.h"

#include <QWidget>
#include <optional>

namespace ravolin {

// A text painted in a style and a palette role, read from the theme in force at each
// paint so that it follows a theme change. One line cut with an ellipsis, or wrapped
// over as many lines as the width needs.
class ThemedText : public QWidget {
    Q_OBJECT
public:
    explicit ThemedText(QWidget* parent = nullptr);
    ThemedText(const QString& text, const TextStyle& style, PaletteRole role, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);

    const TextStyle& textStyle() const { return m_style; }
    void setTextStyle(const TextStyle& style);

    PaletteRole role() const { return m_role; }
    void setRole(PaletteRole role);

    // A colour outside the palette (a bubble's text); none paints in the role.
    void setColorOverride(std::optional<QColor> color);
    QColor currentColor() const;

    void setAlignment(Qt::Alignment alignment);
    void setWordWrap(bool wrap);
    // Shows the text in capitals; the accessible name keeps the text as given.
    void setUpperCase(bool upperCase);
    void setItalic(bool italic);
    // A wrapped text shows at most this many lines, the last one cut with an ellipsis;
    // 0: as many as it needs.
    void setMaxLines(int lines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFont();
    // Forgets the measures of the text: it, its font or its wrapping changed.
    void forgetMeasures();
    int lineHeight() const;
    // The lines a wrapped text shows at width, the last one elided when lines are left over.
    QStringList wrappedLines(int width) const;

    QString m_text;
    TextStyle m_style;
    PaletteRole m_role = PaletteRole::textPrimary;
    std::optional<QColor> m_colorOverride;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_wrap = false;
    bool m_upperCase = false;
    bool m_italic = false;
    int m_maxLines = 0;
    // Layouts ask again at every pass; each answer shapes the whole text anew.
    mutable std::optional<int> m_naturalWidth;
    mutable WidthMeasures<int> m_heights;
};

} // namespace ravolin
