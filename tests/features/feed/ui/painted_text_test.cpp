// Painted text at the width it asks for: bolder runs are wider than the plain font says,
// and a hint that forgets them wraps the last word onto a line a one-line limit cuts off.
#include "features/feed/ui/painted_text.h"

#include <gtest/gtest.h>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;

TEST(PaintedText, TheWidthItAsksForHoldsItsRunsOnOneLine) {
    const QList<QList<TextRun>> cases = {
        {TextRun{u"0"_s, QFont::ExtraBold}, TextRun{u" сэтгэгдэл"_s}},
        {TextRun{u"1288"_s, QFont::ExtraBold}, TextRun{u" comments"_s}},
        {TextRun{u"Bo Bold Name"_s, QFont::Bold}, TextRun{u" wrote this"_s}},
        {TextRun{u"plain words only"_s}},
    };
    for (const QList<TextRun>& runs : cases) {
        PaintedText text(TextStyle(13), PaletteRole::textPrimary);
        text.setMaxLines(1);
        text.setRuns(runs);
        EXPECT_EQ(text.lineCount(text.sizeHint().width()), 1) << text.text().toStdString();
    }
}

} // namespace
} // namespace ravolin::test
