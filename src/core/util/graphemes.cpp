/*
 * Counts and cuts text by stepping a boundary finder from one grapheme end to the next.
 */
#include "core/util/graphemes.h"

#include <QTextBoundaryFinder>

namespace ravolin {

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

QString firstGraphemes(const QString& text, qsizetype count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // Text shorter than count comes back whole, since end already stands at its last boundary;
        // a count of 0 gives an empty string.
        if (next == -1) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

} // namespace ravolin
