#pragma once

#include "core/theme/app_palette.h"
#include "core/theme/text_style.h"

#include <QList>
#include <QWidget>

namespace ravolin {

// A piece of plain text in a weight of its own.
struct TextRun {
    QString text;
    QFont::Weight weight = QFont::Normal;

    bool operator==(const TextRun&) const = default;
};

// Text painted from runs of plain text, never read as markup: what a user wrote shows as
// written, and a name stays bold however it is spelt. It wraps at the width and keeps
// its line breaks; with a limit of lines the last one shown ends in an ellipsis.
class PaintedText final : public QWidget {
    Q_OBJECT
public:
    PaintedText(const TextStyle& style, PaletteRole role, QWidget* parent = nullptr);

    void setRuns(QList<TextRun> runs);
    void setText(const QString& text) { setRuns({TextRun{text, m_style.weight}}); }
    // The runs one after the other.
    QString text() const;
    // 0: as many lines as the text needs.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    const TextStyle& textStyle() const { return m_style; }
    void setTextStyle(const TextStyle& style);
    // The lines the text takes at width, before any limit.
    int lineCount(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lineHeight() const;

    TextStyle m_style;
    PaletteRole m_role;
    QList<TextRun> m_runs;
    int m_maxLines = 0;
};

} // namespace ravolin
