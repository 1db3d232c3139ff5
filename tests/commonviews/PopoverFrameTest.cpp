/*
 * Draws the popover's frame view into an off-screen picture and checks single pixels, so geometry
 * is tested by what gets painted. The expected coordinates follow from the 200 x 120 size, the 12
 * pixel margin left for the arrow and the corner radius of 10. Small predicates turn pixels into
 * yes or no with some room for antialiased edges. The last test shows the frame in a live window
 * instead and counts paint events.
 */
#include "UI/PopoverWindowFrame.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace velora;
using Direction = PopoverArrowDirection;

namespace {

// The frame view drawn into a clear 200 x 120 picture.
QImage render(PopoverWindowFrame& frame)
{
    frame.resize(200, 120);
    QImage image(frame.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the alpha checks would read
    // noise.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's background out, so what lies
    // outside the painted shape stays transparent.
    frame.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool filled(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) > 200;
}

bool anyPixel(const QImage& image, const std::function<bool(QColor)>& test)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

bool reddish(QColor colour)
{
    // The low alpha bound lets partly covered edge pixels in. The white body has green at 255 and
    // so fails the last condition.
    return colour.alpha() > 60 && colour.red() > 150 && colour.green() < 120;
}

class CountingFrame : public PopoverWindowFrame {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        PopoverWindowFrame::paintEvent(event);
    }
};

} // namespace

TEST(PopoverWindowFrame, ANewFrameIsAWhiteRoundedBodyWithALeftArrow)
{
    PopoverWindowFrame frame;
    EXPECT_EQ(frame.backgroundColor(), QColor(Qt::white));
    EXPECT_FALSE(frame.topHighlightColor());
    EXPECT_EQ(frame.borderColor(), QColor(Qt::transparent));
    EXPECT_EQ(frame.borderWidth(), 0);
    EXPECT_EQ(frame.cornerRadius(), 10);
    EXPECT_EQ(frame.arrowSize(), QSizeF(23, 12));
    EXPECT_EQ(frame.arrowDirection(), Direction::left);
    const QImage image = render(frame);
    EXPECT_EQ(image.pixelColor(100, 60), QColor(Qt::white));
    // The body is inset by the arrow height, its corners rounded.
    EXPECT_FALSE(filled(image, 100, 5));
    // The corner arc is centred at 12 + 10 = 22 on both axes. The middle of pixel 14,14 is 7.5 off
    // on each axis, about 10.6 away and past the radius of 10, while pixel 22,14 lies straight
    // above the centre and inside.
    EXPECT_FALSE(filled(image, 14, 14));
    EXPECT_TRUE(filled(image, 22, 14));
    // The arrow reaches the left edge at the middle, 23 wide at its base.
    EXPECT_TRUE(filled(image, 1, 60));
    EXPECT_TRUE(filled(image, 11, 51));
    EXPECT_FALSE(filled(image, 11, 45));
}

TEST(PopoverWindowFrame, TheArrowStandsOutOnTheSideItNames)
{
    // The tip's neighbourhood on each side, in y-down pixels.
    const QPoint tips[] = {{1, 60}, {198, 60}, {100, 1}, {100, 118}};
    // Runs parallel to the tips: entry i is the direction whose arrow must fill tip i. Undefined
    // matches none, so all four tips must then be empty.
    const Direction sides[] = {Direction::left, Direction::right, Direction::up, Direction::down};
    for (Direction direction : {Direction::left, Direction::right, Direction::up, Direction::down, Direction::undefined}) {
        PopoverWindowFrame frame;
        frame.setArrowDirection(direction);
        const QImage image = render(frame);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(filled(image, tips[i].x(), tips[i].y()), sides[i] == direction)
                << int(direction) << " tip " << i;
        EXPECT_TRUE(filled(image, 100, 60));
    }
}

TEST(PopoverWindowFrame, AStrokeOnlyForAUsableBorderWidth)
{
    struct Case {
        double width;
        bool stroked;
    };
    const Case cases[] = {{0, false}, {-2, false}, {std::nan(""), false}, {std::numeric_limits<double>::infinity(), false},
                          {1e300, false}, {1, true}, {2, true}};
    for (const Case& test : cases) {
        PopoverWindowFrame frame;
        frame.setBorderColor(Qt::red);
        frame.setBorderWidth(test.width);
        EXPECT_EQ(anyPixel(render(frame), reddish), test.stroked) << test.width;
    }
}

TEST(PopoverWindowFrame, TheTopHighlightIsSplitAroundAnUpArrow)
{
    const auto blue = [](const QImage& image, int x) { return image.pixelColor(x, 12) == QColor(Qt::blue); };
    PopoverWindowFrame frame;
    frame.setTopHighlightColor(QColor(Qt::blue));
    QImage image = render(frame);
    // Half a corner radius in from the body's edges: 17 to 182.
    EXPECT_FALSE(blue(image, 16));
    EXPECT_TRUE(blue(image, 17));
    EXPECT_TRUE(blue(image, 100));
    EXPECT_TRUE(blue(image, 182));
    EXPECT_FALSE(blue(image, 183));

    frame.setArrowDirection(Direction::up);
    image = render(frame);
    // floor(166 / 2 - 11.5) = 71 on each side of the arrow: 17..87 and 111..181.
    EXPECT_TRUE(blue(image, 87));
    // The gap from 88 to 110 is 23 pixels, the arrow's base width. Two runs of 71 and the gap make
    // 165 of the 166 pixels, because of the floor.
    EXPECT_FALSE(blue(image, 88));
    EXPECT_FALSE(blue(image, 100));
    EXPECT_FALSE(blue(image, 110));
    EXPECT_TRUE(blue(image, 111));
    EXPECT_TRUE(blue(image, 181));
}

TEST(PopoverWindowFrame, AnOddBorderIsDrawnTheSameEveryTime)
{
    PopoverWindowFrame frame;
    frame.setBorderColor(Qt::red);
    frame.setBorderWidth(1);
    // Both pictures come from the same frame, so a paint that changed stored geometry would make
    // the second one differ.
    EXPECT_EQ(render(frame), render(frame));
}

TEST(PopoverWindowFrame, EverySetterRedraws)
{
    // Each value differs from the frame's default, so even a setter that skips unchanged values
    // has to repaint.
    const std::function<void(PopoverWindowFrame&)> changes[] = {
        [](PopoverWindowFrame& f) { f.setBackgroundColor(Qt::gray); },
        [](PopoverWindowFrame& f) { f.setTopHighlightColor(QColor(Qt::blue)); },
        [](PopoverWindowFrame& f) { f.setBorderColor(Qt::red); },
        [](PopoverWindowFrame& f) { f.setBorderWidth(2); },
        [](PopoverWindowFrame& f) { f.setCornerRadius(4); },
        [](PopoverWindowFrame& f) { f.setArrowSize({30, 8}); },
        [](PopoverWindowFrame& f) { f.setArrowDirection(Direction::down); },
    };
    CountingFrame frame;
    frame.resize(200, 120);
    frame.show();
    // Lets the paints caused by showing the window happen first, so they aren't credited to the
    // first setter.
    QApplication::processEvents();
    for (size_t i = 0; i < std::size(changes); ++i) {
        const int before = frame.paints;
        changes[i](frame);
        QApplication::processEvents();
        EXPECT_GT(frame.paints, before) << i;
    }
}
