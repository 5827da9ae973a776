/*
 * Keeps track of mentions while a message is typed and finds them again in a finished text. While
 * typing, mentionQueryAt yields the text to search members by, and insertMention replaces it with
 * the full name and returns a MentionRef. After each edit rebaseMentions moves or drops those
 * references, using changedRange to learn what was edited, and intactMentionIds gives the ids that
 * remain. mentionSpans works without references, from names alone. All offsets are UTF-16 code
 * units.
 */
#include "features/chat/ui/mention_editing.h"

#include <QStringList>
#include <algorithm>

namespace ravolin {

namespace {

// White space as a script's \s sees it, the byte-order mark included.
bool isWhiteSpace(QChar c) {
    return c.isSpace() || c == QChar(0xFEFF);
}

int clampedCursor(const QString& text, int cursor) {
    return cursor < 0 ? int(text.size()) : std::clamp(cursor, 0, int(text.size()));
}

} // namespace

bool isMentionWordChar(QChar c) {
    return c == QLatin1Char('_') || (!c.isSurrogate() && c.isLetterOrNumber());
}

// Keeps "@Ann" from matching inside "@Annabel", or after a letter as in "x@Ann". The ends of the
// text count as boundaries.
bool isMentionBoundary(const QString& text, int start, int length) {
    if (start > 0 && isMentionWordChar(text.at(start - 1))) {
        return false;
    }
    const int end = start + length;
    return end >= text.size() || !isMentionWordChar(text.at(end));
}

bool mentionStillIntact(const MentionRef& mention, const QString& text) {
    const int length = int(mention.text.size());
    // The range is checked first, as the comparison and the boundary test rely on a start and an
    // end inside the text.
    return mention.start >= 0 && mention.start + length <= text.size() &&
           QStringView(text).mid(mention.start, length) == mention.text &&
           isMentionBoundary(text, mention.start, length);
}

QList<qint64> intactMentionIds(const QList<MentionRef>& mentions, const QString& text) {
    QList<qint64> ids;
    for (const MentionRef& mention : mentions) {
        if (mentionStillIntact(mention, text)) {
            ids.append(mention.userId);
        }
    }
    return ids;
}

ChangedRange changedRange(const QString& oldText, const QString& newText, int selectionStart, int selectionEnd) {
    const int oldLength = int(oldText.size());
    const int newLength = int(newText.size());
    std::optional<int> tail;
    // With a collapsed cursor, what follows it should be untouched by the edit, so it is taken as
    // the common tail if the old text ends with it. From "aa" to "aaa" with the cursor at 1 the
    // tail is 2 and the result is {0, 0}, an insertion at the front; without the cursor it would
    // be {2, 2}, one at the end.
    if (selectionStart == selectionEnd && selectionStart >= 0 && selectionStart <= newLength) {
        const int length = newLength - selectionStart;
        if (length <= oldLength && oldText.endsWith(QStringView(newText).mid(selectionStart))) {
            tail = length;
        }
    }
    const int shorter = std::min(oldLength, newLength);
    // The prefix may not run into the tail, so that oldEnd never falls before prefix.
    const int prefixLimit = tail ? shorter - *tail : shorter;
    int prefix = 0;
    while (prefix < prefixLimit && oldText.at(prefix) == newText.at(prefix)) {
        ++prefix;
    }
    int suffix = 0;
    if (tail) {
        suffix = *tail;
    } else {
        while (suffix < shorter - prefix && oldText.at(oldLength - 1 - suffix) == newText.at(newLength - 1 - suffix)) {
            ++suffix;
        }
    }
    return {prefix, oldLength - suffix};
}

QList<MentionRef> rebaseMentions(const QList<MentionRef>& mentions, const QString& oldText, const QString& newText,
                                 int selectionStart, int selectionEnd) {
    if (mentions.isEmpty()) {
        return mentions;
    }
    const ChangedRange range = changedRange(oldText, newText, selectionStart, selectionEnd);
    // One shift fits every mention after the change, because an edit is treated as a single
    // changed range. From "hi @Bo" to "hey @Bo" with the cursor at 3, the range is {1, 2} and the
    // shift 1, so the mention moves from 3 to 4.
    const int shift = int(newText.size() - oldText.size());
    QList<MentionRef> kept;
    for (const MentionRef& mention : mentions) {
        const int end = mention.start + int(mention.text.size());
        MentionRef moved = mention;
        if (range.prefix >= end) {
            // Wholly before the change.
        } else if (mention.start < range.oldEnd) {
            continue;
        } else {
            moved.start += shift;
        }
        // Also drops a mention that lies outside the change but no longer stands alone: typing "b"
        // right after "@Bo" leaves its range untouched, yet "@Bob" is another word.
        if (mentionStillIntact(moved, newText)) {
            kept.append(moved);
        }
    }
    return kept;
}

// Walks back from the cursor to the nearest "@", giving up at white space. "hi @An" gives "An",
// "a@b" gives none, and a lone "@" gives an empty query, which is not none.
std::optional<QString> mentionQueryAt(const QString& text, int cursor) {
    const int end = clampedCursor(text, cursor);
    for (int i = end - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (isWhiteSpace(c)) {
            return std::nullopt;
        }
        if (c == QLatin1Char('@')) {
            if (i > 0 && !isWhiteSpace(text.at(i - 1))) {
                return std::nullopt;
            }
            return text.mid(i + 1, end - i - 1);
        }
    }
    return std::nullopt;
}

std::optional<MentionInsertion> insertMention(const QString& text, int cursor, qint64 userId, const QString& name) {
    const int end = clampedCursor(text, cursor);
    // The check for end > 0 matters because lastIndexOf counts a negative position from the end of
    // the text.
    const int at = end > 0 ? int(text.lastIndexOf(QLatin1Char('@'), end - 1)) : -1;
    if (at < 0) {
        return std::nullopt;
    }
    const QString mentionText = QLatin1Char('@') + name;
    MentionInsertion insertion;
    insertion.text = text.left(at) + mentionText + QLatin1Char(' ') + text.mid(end);
    // The 2 is for the "@" and the space: "hi @An" completed with "Anna" becomes "hi @Anna " with
    // the cursor at 3 + 4 + 2 = 9. The space is not part of the mention's text.
    insertion.cursor = at + int(name.size()) + 2;
    insertion.mention = MentionRef{userId, mentionText, at};
    return insertion;
}

QList<TextSpan> mentionSpans(const QString& text, const QStringList& names) {
    QStringList tokens;
    for (const QString& name : names) {
        if (!name.isEmpty()) {
            tokens.append(QLatin1Char('@') + name);
        }
    }
    // Tokens of one length never both fit at one place unless equal: their order is free.
    std::sort(tokens.begin(), tokens.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    if (tokens.isEmpty()) {
        return {TextSpan{0, int(text.size()), false}};
    }
    QList<TextSpan> spans;
    int plainFrom = 0;
    int i = 0;
    while (i < text.size()) {
        const auto token = std::find_if(tokens.begin(), tokens.end(), [&](const QString& t) {
            return QStringView(text).mid(i).startsWith(t) && isMentionBoundary(text, i, int(t.size()));
        });
        if (token == tokens.end()) {
            ++i;
            continue;
        }
        if (i > plainFrom) {
            spans.append(TextSpan{plainFrom, i - plainFrom, false});
        }
        spans.append(TextSpan{i, int(token->size()), true});
        i += int(token->size());
        plainFrom = i;
    }
    // Adds the plain rest. An empty text still gets one empty span, so the result is never an
    // empty list.
    if (plainFrom < text.size() || spans.isEmpty()) {
        spans.append(TextSpan{plainFrom, int(text.size()) - plainFrom, false});
    }
    return spans;
}

} // namespace ravolin
