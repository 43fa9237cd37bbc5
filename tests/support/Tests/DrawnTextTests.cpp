// The drawn-text reader against a widget that draws known lines, and against a label.
#include "MurvaneTestSupport/DrawnText.h"

#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace murvane::test;

namespace {

class TwoLines final : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawText(QPointF(4, 12), QStringLiteral("First line"));
        // Moves the second text down through the transform, not its own coordinates: it is drawn
        // at (4, 12) again but must be reported at (4, 32).
        painter.translate(0, 20);
        painter.drawText(QPointF(4, 12), QStringLiteral("Second…"));
    }
};

} // namespace

TEST(DrawnText, ReadsEachTextWhereItIsDrawnAndNothingOfTheChildren)
{
    TwoLines widget;
    widget.resize(200, 60);
    // Owned by the widget and placed within its 200x60 area, so a reader that also rendered
    // children would return a third text below.
    auto *child = new QLabel(QStringLiteral("A child's text"), &widget);
    child->move(0, 40);
    const QList<DrawnText> drawn = drawnTexts(widget);
    ASSERT_EQ(drawn.size(), 2);
    EXPECT_EQ(drawn[0].text, QStringLiteral("First line"));
    EXPECT_EQ(drawn[0].position, QPointF(4, 12));
    EXPECT_EQ(drawn[1].text, QStringLiteral("Second…"));
    EXPECT_EQ(drawn[1].position, QPointF(4, 32));
    EXPECT_NEAR(drawn[0].width, widget.fontMetrics().horizontalAdvance(QStringLiteral("First line")), 1.0);

    // Read directly, the label does yield its text, so its absence above comes from skipping
    // children and not from an unreadable label.
    EXPECT_EQ(drawnStrings(*child), QStringList{QStringLiteral("A child's text")});
}
