#include "PointerScene.h"
#include "UI/DraggableEffectView.h"
#include "UI/ReactiveCollectionView.h"
#include "rx/DisposeBag.h"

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
    EXPECT_EQ(scene.window.pos(), start + QPoint(30, 20));
    scene.release(QPoint(100, 100));
    QTest::mouseMove(scene.window.windowHandle(), QPoint(150, 150));
    EXPECT_EQ(scene.window.pos(), start + QPoint(30, 20)) << "released: the window stays";
}
