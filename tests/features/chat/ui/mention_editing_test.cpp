/*
 * Checks the text work behind mentions in a message being written: marking them bold, reading the
 * query at the cursor, putting in a chosen name and keeping mentions in place through edits.
 * insertMention gives the new text, the cursor and a MentionRef; rebaseMentions then moves the
 * older refs to fit the new text, and intactMentionIds reads the ids of those that still stand.
 * Positions count QString's UTF-16 units, and a cursor of -1 means the end of the text.
 */
#include "features/chat/ui/mention_editing.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace ravolin;

namespace {

// The bold parts of text with the given names.
QStringList boldParts(const QString& text, const QStringList& names) {
    // The parts are cut from the text by the spans' own start and length, so a wrong offset shows
    // up as a wrong string.
    QStringList bold;
    for (const TextSpan& span : mentionSpans(text, names)) {
        if (span.bold) {
            bold.append(text.mid(span.start, span.length));
        }
    }
    return bold;
}

} // namespace

TEST(MentionSpans, TheLongestNameWinsAndMentionsStandAloneAsWords) {
    // The shorter name comes first on purpose: trying the names in list order would stop at "@Ann"
    // inside "@Anna".
    const QStringList names{QStringLiteral("Ann"), QStringLiteral("Anna")};
    EXPECT_EQ(boldParts(QStringLiteral("@Anna see you"), names), QStringList{QStringLiteral("@Anna")});
    EXPECT_EQ(boldParts(QStringLiteral("@Annabel"), names), QStringList());
    EXPECT_EQ(boldParts(QStringLiteral("x@Ann"), names), QStringList());
    // The middle one is refused because an underscore counts as part of a word; the comma and the
    // exclamation mark do not.
    EXPECT_EQ(boldParts(QStringLiteral("hi @Ann, @Ann_x and @Ann!"), names),
              (QStringList{QStringLiteral("@Ann"), QStringLiteral("@Ann")}));
    // A digit after the name joins it; an emoji does not.
    EXPECT_EQ(boldParts(QStringLiteral("@Ann2"), names), QStringList());
    EXPECT_EQ(boldParts(QStringLiteral("@Ann🙂"), names), QStringList{QStringLiteral("@Ann")});
    // Cyrillic letters are letters.
    EXPECT_EQ(boldParts(QStringLiteral("@Annд"), names), QStringList());
}

TEST(MentionSpans, PlainPartsCoverTheRest) {
    const QString text = QStringLiteral("a @Bo b");
    // The seven units split into 0-1 plain, 2-4 bold with the @, and 5-6 plain, without a gap or
    // an overlap. The empty name in the list adds no span.
    const QList<TextSpan> spans = mentionSpans(text, {QStringLiteral("Bo"), QString()});
    ASSERT_EQ(spans.size(), 3);
    EXPECT_EQ(spans[0], (TextSpan{0, 2, false}));
    EXPECT_EQ(spans[1], (TextSpan{2, 3, true}));
    EXPECT_EQ(spans[2], (TextSpan{5, 2, false}));
    EXPECT_EQ(mentionSpans(text, {}), QList<TextSpan>{(TextSpan{0, 7, false})});
}

TEST(MentionQuery, AnAtSignStartsAQueryOnlyAtTheStartOrAfterWhiteSpace) {
    // An empty query and no query differ: a bare "@" has begun one with nothing typed yet, while
    // nullopt means there is none at the cursor.
    const struct {
        const char* text;
        int cursor;
        std::optional<QString> query;
    } cases[] = {
        {"@", -1, QString()},
        {"hi @an", -1, QStringLiteral("an")},
        {"mail me at bo@example", -1, std::nullopt},
        {"hi @an ", -1, std::nullopt},
        {"hi @an@bo", -1, std::nullopt},
        {"hi @an @bo", -1, QStringLiteral("bo")},
        {"hi @an there", 6, QStringLiteral("an")},
        {"hi\n@c", -1, QStringLiteral("c")},
        {"hi @an", 99, QStringLiteral("an")},
    };
    // Text behind the cursor is ignored, so position 6 in "hi @an there" reads "an". A cursor of
    // 99, past the end, is taken as the end.
    for (const auto& item : cases) {
        EXPECT_EQ(mentionQueryAt(QString::fromUtf8(item.text), item.cursor), item.query) << item.text;
    }
}

TEST(MentionInsertion, ReplacesTheQueryWithTheNameAndASpace) {
    // The cursor at 6 ends the query "@an", which starts at 3. "@Ann Lee " is nine units long, so
    // the cursor lands on 3 + 9 = 12. The space already in the text stays, which leaves two in a
    // row.
    const std::optional<MentionInsertion> inserted = insertMention(QStringLiteral("hi @an and more"), 6, 7, QStringLiteral("Ann Lee"));
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->text, QStringLiteral("hi @Ann Lee  and more"));
    EXPECT_EQ(inserted->cursor, 12);
    // The ref keeps the @ but not the space added after the name, so deleting that space does not
    // by itself break the mention.
    EXPECT_EQ(inserted->mention, (MentionRef{7, QStringLiteral("@Ann Lee"), 3}));
    EXPECT_FALSE(insertMention(QStringLiteral("no at sign"), -1, 7, QStringLiteral("Ann")));
    // A member without a name is written as the room names it.
    EXPECT_EQ(insertMention(QStringLiteral("@"), -1, 8, QStringLiteral("Deleted user"))->text, QStringLiteral("@Deleted user "));
}

TEST(MentionRebase, MentionsFollowEditsAndGoWhenBroken) {
    const MentionRef ann{7, QStringLiteral("@Ann"), 3};
    const QString text = QStringLiteral("hi @Ann x");

    // Three characters typed at the start move it; the cursor after them settles the
    // change even though "hi " repeats.
    const QString typed = QStringLiteral("hi hi @Ann x");
    EXPECT_EQ(changedRange(text, typed, 3, 3), (ChangedRange{0, 0}));
    // Nothing of the old text was replaced at 0 and the text grew from 9 to 12 units, so the start
    // moves from 3 to 6.
    EXPECT_EQ(rebaseMentions({ann}, text, typed, 3, 3), QList<MentionRef>{(MentionRef{7, QStringLiteral("@Ann"), 6})});

    // A letter deleted inside it drops it.
    EXPECT_TRUE(rebaseMentions({ann}, text, QStringLiteral("hi @An x"), 6, 6).isEmpty());
    // Typing after it keeps it.
    EXPECT_EQ(rebaseMentions({ann}, text, QStringLiteral("hi @Ann xy"), 9, 9), QList<MentionRef>{ann});
    // The space after it deleted and a letter typed: it no longer stands alone.
    EXPECT_TRUE(rebaseMentions({ann}, QStringLiteral("hi @Ann"), QStringLiteral("hi @Anny"), 8, 8).isEmpty());
    // "@Ann" is still found at 3, but the letter after it makes it part of a longer word.
    EXPECT_FALSE(mentionStillIntact(ann, QStringLiteral("hi @Anny")));
}

TEST(MentionRebase, TheSameMemberPickedTwiceIsTwoMentionsWhoseIdsRepeat) {
    QString text = QStringLiteral("@");
    QList<MentionRef> mentions;
    for (int pick = 0; pick < 2; ++pick) {
        const std::optional<MentionInsertion> inserted = insertMention(text, -1, 7, QStringLiteral("Ann"));
        ASSERT_TRUE(inserted);
        // The older refs are moved before the new one is appended, because the new one already
        // holds its place in the new text; moving it as well would shift it twice.
        mentions = rebaseMentions(mentions, text, inserted->text, inserted->cursor, inserted->cursor);
        mentions.append(inserted->mention);
        // The second "@" needs no rebase of its own, as it is typed after the mention. The next
        // insertion then starts at 5.
        text = inserted->text + (pick == 0 ? QStringLiteral("@") : QString());
    }
    EXPECT_EQ(text, QStringLiteral("@Ann @Ann "));
    EXPECT_EQ(intactMentionIds(mentions, text), (QList<qint64>{7, 7}));
}

// The two numbers are a start and a length that includes the @. The start and the end of the text
// count as boundaries too.
TEST(MentionBoundary, WordCharactersAreLettersDigitsAndUnderscore) {
    EXPECT_TRUE(isMentionBoundary(QStringLiteral("@Bo"), 0, 3));
    EXPECT_FALSE(isMentionBoundary(QStringLiteral("_@Bo"), 1, 3));
    EXPECT_FALSE(isMentionBoundary(QStringLiteral("@Bo_"), 0, 3));
    EXPECT_TRUE(isMentionBoundary(QStringLiteral("(@Bo)"), 1, 3));
}
