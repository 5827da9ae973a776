/*
 * Checks a column that stacks its children from the top, is as wide as the widest of them and puts
 * the last one against the right edge. The first test calls the placement function with plain
 * sizes and constraints, so it needs no widgets. The other two install the layout on a widget and
 * check its size hints, child positions, hidden children and height for a given width.
 */
#include "core/ui/end_aligned_column.h"
#include "core/ui/themed_text.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace ravolin;

TEST(EndAlignedColumn, StacksChildrenAndPutsTheLastAtTheRightEdge) {
    struct Case {
        const char* name;
        BoxConstraints constraints;
        QList<QSize> children;
        QSize size;
        QList<QPoint> offsets;
    };
    // The width is that of the widest child held to the constraints, and the height is the sum of
    // the child heights. In "last narrower" that gives 200 by 10 + 20 + 30 = 60, and the 80 px
    // child starts at 200 - 80 = 120. In "single child" the only child is also the last, so the
    // least width of 150 puts it at 150 - 90 = 60.
    const Case cases[] = {
        {"no children", BoxConstraints::loose({300, 500}), {}, {0, 0}, {}},
        {"no children, least size", {40, 300, 10, 500}, {}, {40, 10}, {}},
        {"last narrower", BoxConstraints::loose({300, 500}), {{120, 10}, {200, 20}, {80, 30}}, {200, 60},
         {{0, 0}, {0, 10}, {120, 30}}},
        {"last widest", BoxConstraints::loose({300, 500}), {{120, 10}, {80, 20}, {200, 30}}, {200, 60},
         {{0, 0}, {0, 10}, {0, 30}}},
        {"forced width", BoxConstraints::tight({300, 60}), {{120, 10}, {200, 20}, {80, 30}}, {300, 60},
         {{0, 0}, {0, 10}, {220, 30}}},
        {"single child", {150, 300, 0, 500}, {{90, 16}}, {150, 16}, {{60, 0}}},
    };
    for (const Case& c : cases) {
        const ColumnPlacement placement = placeEndAlignedColumn(c.constraints, c.children);
        EXPECT_EQ(placement.size, c.size) << c.name;
        EXPECT_EQ(placement.offsets, c.offsets) << c.name;
    }
}

namespace {

QWidget* block(QWidget* parent, int width, int height) {
    auto* widget = new QWidget(parent);
    widget->setFixedSize(width, height);
    return widget;
}

} // namespace

TEST(EndAlignedColumn, LaysOutWidgetsAsWideAsTheWidestChild) {
    QWidget bubble;
    auto* column = new EndAlignedColumn(&bubble);
    QWidget* reply = block(&bubble, 120, 10);
    QWidget* text = block(&bubble, 200, 20);
    QWidget* time = block(&bubble, 80, 30);
    for (QWidget* child : {reply, text, time}) {
        column->addWidget(child);
    }
    EXPECT_EQ(column->sizeHint(), QSize(200, 60));
    EXPECT_EQ(column->minimumSize(), QSize(200, 60));

    // The bubble is never shown, so the test applies each geometry itself.
    column->setGeometry(QRect(QPoint(0, 0), column->sizeHint()));
    EXPECT_EQ(reply->pos(), QPoint(0, 0));
    EXPECT_EQ(text->pos(), QPoint(0, 10));
    EXPECT_EQ(time->pos(), QPoint(120, 30));

    // A bubble held wider than its content keeps the time in the corner.
    column->setGeometry(QRect(0, 0, 300, 60));
    EXPECT_EQ(time->pos(), QPoint(220, 30));

    // A hidden child takes no room.
    text->hide();
    EXPECT_EQ(column->sizeHint(), QSize(120, 40));
    column->setGeometry(QRect(QPoint(0, 0), column->sizeHint()));
    // The width now comes from reply, so time starts at 120 - 80 = 40, directly below reply at y =
    // 10.
    EXPECT_EQ(time->pos(), QPoint(40, 10));
}

TEST(EndAlignedColumn, WrapsTextToTheWidthItIsGiven) {
    QWidget bubble;
    auto* column = new EndAlignedColumn(&bubble);
    auto* text = new ThemedText(QStringLiteral("a long message that has to wrap over several lines in a narrow bubble"),
                                TextStyle(14), PaletteRole::textPrimary);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(block(&bubble, 40, 12));
    EXPECT_TRUE(column->hasHeightForWidth());
    const int narrow = column->heightForWidth(120);
    const int wide = column->heightForWidth(2000);
    EXPECT_GT(narrow, wide);
    // At 2000 px the text is no taller than at its own hint width, so the column adds just the 12
    // px of the block below it.
    EXPECT_EQ(wide, text->heightForWidth(text->sizeHint().width()) + 12);
}
