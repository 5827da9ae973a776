#pragma once

#include "core/ui/tap_target.h"

#include <QFont>
#include <QMargins>

namespace ravolin {

class ThemedText;
class UnreadBadge;

// The parts of a person row; every part but the title may be left out. The row takes
// ownership of the widgets.
struct PersonTileParts {
    QWidget* leading = nullptr;
    QString title;
    // Right after the title (a verified mark, a muted icon).
    QWidget* titleTrailing = nullptr;
    // At the end of the first line, for example a time.
    QString trailingText;
    // The second line; see PersonTile::subtitleText for the usual one.
    QWidget* subtitle = nullptr;
    UnreadBadge* badge = nullptr;
    QWidget* trailing = nullptr;
    QMargins padding{16, 8, 16, 8};
    QFont::Weight titleWeight = QFont::Bold;
};

// A row of a person or chat list: the leading control, a column with the title line
// and an optional second line, and a trailing control. At least 48 px high.
class PersonTile final : public TapTarget {
    Q_OBJECT
public:
    explicit PersonTile(const PersonTileParts& parts, QWidget* parent = nullptr);

    // The second line's usual look: one line with an ellipsis, secondary text, 12 px, weight 500.
    static ThemedText* subtitleText(const QString& text);

    void setTitle(const QString& title);
    void setTrailingText(const QString& text);
    ThemedText* titleLabel() const { return m_title; }
    ThemedText* trailingTextLabel() const { return m_trailingText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemedText* m_title;
    ThemedText* m_trailingText;
};

} // namespace ravolin
