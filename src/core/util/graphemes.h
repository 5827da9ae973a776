#pragma once

#include <QString>

namespace ravolin {

// The characters the user sees: an accented letter or a modified emoji is one.
qsizetype graphemeCount(const QString& text);

// text cut to its first count user-visible characters.
QString firstGraphemes(const QString& text, qsizetype count);

} // namespace ravolin
