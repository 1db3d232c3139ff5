/*
 * Checks that cgPath() carries a QPainterPath over element by element along with its fill rule,
 * and that a view's scale is read and set as a total over its parents.
 */
#include "kit/BezierPath.h"
#include "kit/ViewScale.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace velora::kit;

TEST(CgPath, KeepsMovesLinesCurvesAndClosedSubpaths)
{
    QPainterPath bezier;
    bezier.moveTo(0, 0);
    bezier.lineTo(10, 0);
    bezier.cubicTo(12, 2, 14, 6, 10, 10);
    bezier.closeSubpath();
    bezier.moveTo(20, 20);
    bezier.lineTo(30, 30);
    bezier.setFillRule(Qt::WindingFill);

    const QPainterPath path = cgPath(bezier);
    // A differing count must stop the test here, since the loop indexes both paths by the same i.
    ASSERT_EQ(path.elementCount(), bezier.elementCount());
    for (int i = 0; i < path.elementCount(); ++i) {
        EXPECT_EQ(path.elementAt(i).type, bezier.elementAt(i).type) << i;
        EXPECT_EQ(QPointF(path.elementAt(i)), QPointF(bezier.elementAt(i))) << i;
    }
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    EXPECT_TRUE(cgPath(QPainterPath()).isEmpty());
}

TEST(ViewScale, ComposesAlongTheParentsAndSetsTheTotal)
{
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* view = new QWidget(panel);
    EXPECT_EQ(scale(*view), QSizeF(1, 1));

    setScale(*panel, QSizeF(2, 2));
    EXPECT_EQ(scale(*view), QSizeF(2, 2));
    // The size asked for is what the unit square measures in the window, not a factor on top.
    setScale(*view, QSizeF(4, 1));
    EXPECT_EQ(scale(*view), QSizeF(4, 1));
    // The view keeps a factor of its own, 4/2 = 2 by 1/2 = 0.5, so a panel back at 1 leaves
    // exactly that.
    setScale(*panel, QSizeF(1, 1));
    EXPECT_EQ(scale(*view), QSizeF(2, 0.5));
}
