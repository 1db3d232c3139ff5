/*
 * Checks three separate pieces of the interface: press reporting, window dragging and rounded
 * fills. The first two put a view into a pointer scene and send it presses and moves, then look at
 * the reported events or at the window's position. The last paints the same shape twice, once
 * directly with QPainter and once through fillRoundedRect, and compares the images pixel by pixel.
 */
#include "PointerScene.h"
#include "UI/DraggableEffectView.h"
#include "UI/ReactiveCollectionView.h"
#include "UI/RoundedFill.h"
#include "rx/DisposeBag.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace velora;
using test::PointerScene;

TEST(ReactiveCollectionView, ReportsEveryPressInIt)
{
    PointerScene scene;
    auto* collection = new ReactiveCollectionView(scene.content);
    collection->setGeometry(50, 50, 300, 200);
    collection->show();
    std::vector<kit::Event> downs;
    rx::DisposeBag bag;
    collection->mouseDownEvent().subscribe([&](const kit::Event& event) { downs.push_back(event); }).disposed(bag);
    scene.click(QPoint(100, 120));
    scene.click(QPoint(20, 20));   // beside it
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].type, kit::Event::LeftMouseDown);
    // The position is that of the window, not of the view: counted from the view's corner at (50,
    // 50) it would be (50, 70).
    EXPECT_EQ(downs[0].locationInWindow, QPointF(100, 120));
}

TEST(DraggableEffectView, ADragMovesTheWindowWhereTheWindowSystemDoesNot)
{
    PointerScene scene;
    auto* backdrop = new DraggableEffectView(scene.content);
    backdrop->setGeometry(0, 0, 400, 300);
    backdrop->show();
    const QPoint start = scene.window.pos();
    scene.press(QPoint(100, 100));
    QTest::mouseMove(scene.window.windowHandle(), QPoint(130, 120));
    // The window follows the pointer by the distance from the press: (130, 120) - (100, 100) =
    // (30, 20).
    EXPECT_EQ(scene.window.pos(), start + QPoint(30, 20));
    // The window has moved by (30, 20) under the pointer, so the same spot on the screen is (100,
    // 100) in the window again.
    scene.release(QPoint(100, 100));
    QTest::mouseMove(scene.window.windowHandle(), QPoint(150, 150));
    EXPECT_EQ(scene.window.pos(), start + QPoint(30, 20)) << "released: the window stays";
}

// The shapes are reused between paints: each must still match the antialiased rounded rectangle
// drawn directly for its own size, radius and colour, whatever was filled before it.
TEST(RoundedFill, MatchesTheDirectFillForEachSizeRadiusAndColour)
{
    struct Case {
        const char* name;
        QRect rect;
        double radius;
        QColor color;
    };
    // The order is part of the test: neighbouring cases change the radius, then the colour, then
    // the size, so a reused shape that ignores one of them shows up as a difference.
    const Case cases[] = {
        {"square corners", QRect(3, 4, 40, 30), 0, QColor(200, 40, 40)},
        {"same size, rounded", QRect(3, 4, 40, 30), 10, QColor(200, 40, 40)},
        {"same shape, other colour", QRect(3, 4, 40, 30), 10, QColor(0, 0, 0, 90)},
        {"other size", QRect(0, 0, 26, 26), 13, QColor(0, 0, 0, 90)},
        {"clear", QRect(3, 4, 40, 30), 10, QColor(Qt::transparent)},
    };
    // An opaque backdrop makes errors in translucent edges and fills visible in the colour
    // channels, which are all that is compared.
    const QColor backdrop(120, 180, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage direct(50, 40, QImage::Format_ARGB32_Premultiplied);
        direct.fill(backdrop);
        QImage copied = direct;
        {
            // Each painter has its own block so that it has finished before the pixels are read.
            QPainter painter(&direct);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.color);
            painter.drawRoundedRect(QRectF(c.rect), c.radius, c.radius);
        }
        {
            QPainter painter(&copied);
            fillRoundedRect(painter, c.rect, c.radius, c.color);
        }
        int worst = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QColor a = direct.pixelColor(x, y), b = copied.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        // Blending a ready shape may round differently from drawing it directly, so a channel may
        // be off by 2 of 255.
        EXPECT_LE(worst, 2);
    }
}
