#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ravolin {

// One mention written into the composer: "@" + the member's name at start (UTF-16 offsets).
struct MentionRef {
    qint64 userId = 0;
    QString text;
    int start = 0;

    bool operator==(const MentionRef&) const = default;
};

// A letter, a digit or "_": one UTF-16 code unit, so half of a surrogate pair is none.
bool isMentionWordChar(QChar c);
// Neither the character before start nor the one after start + length is a word character.
bool isMentionBoundary(const QString& text, int start, int length);
// The text still holds the mention where it was written, standing alone as a word.
bool mentionStillIntact(const MentionRef& mention, const QString& text);
// The ids of the mentions still intact in text, in order; repeats stay.
QList<qint64> intactMentionIds(const QList<MentionRef>& mentions, const QString& text);

// What an edit changed: the length of the common prefix, and where the changed part of
// the old text ends. A collapsed selection after the edit tells where the typing ended,
// which settles edits that repeat the text around them.
struct ChangedRange {
    int prefix = 0;
    int oldEnd = 0;

    bool operator==(const ChangedRange&) const = default;
};
ChangedRange changedRange(const QString& oldText, const QString& newText, int selectionStart, int selectionEnd);

// The mentions after an edit from oldText to newText: those before the change stay, those
// it touched go, those after it move with it; then only the intact ones are kept.
QList<MentionRef> rebaseMentions(const QList<MentionRef>& mentions, const QString& oldText, const QString& newText,
                                 int selectionStart, int selectionEnd);

// What is typed after an "@" that starts the text or follows white space, up to the
// cursor (negative: the end); none when no mention is being typed there.
std::optional<QString> mentionQueryAt(const QString& text, int cursor);

// The text with the "@" before the cursor and what follows it up to the cursor replaced
// by "@" + name + " ", the cursor after that space, and the mention written.
struct MentionInsertion {
    QString text;
    int cursor = 0;
    MentionRef mention;
};
// None when there is no "@" before the cursor (negative: the end).
std::optional<MentionInsertion> insertMention(const QString& text, int cursor, qint64 userId, const QString& name);

// A part of a message text, bold for a mention.
struct TextSpan {
    int start = 0;
    int length = 0;
    bool bold = false;

    bool operator==(const TextSpan&) const = default;
};
// The text cut into plain parts and bold mentions of "@" + each name, the longest name
// winning where several fit, each standing alone as a word.
QList<TextSpan> mentionSpans(const QString& text, const QStringList& names);

} // namespace ravolin
