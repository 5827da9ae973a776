/*
 * Cuts an error code to its first 40 UTF-16 units and replaces unwanted characters one for one, so
 * "no access" gives "no?access".
 */
#include "features/chat/data/loggable_code.h"

namespace ravolin {

namespace {

// Longest error code kept.
constexpr int kMaxCodeLength = 40;

} // namespace

QString loggableCode(const std::optional<QString>& code) {
    QString safe;
    for (const QChar c : code.value_or(QString()).left(kMaxCodeLength)) {
        // isLetterOrNumber also accepts letters of other scripts, hence the bound of 128.
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' ? c : u'?';
    }
    return safe;
}

} // namespace ravolin
