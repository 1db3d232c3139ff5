/*
 * Drives the buttons and clickable views with simulated pointer input in a real window and checks
 * what they paint and which events they emit. Highlight tests read a pixel back from the rendered
 * button; click tests subscribe to the event streams and count or list what arrives. Table-driven
 * cases build a fresh scene each, so hover and press state do not carry over. The last test needs
 * no pointer and checks resizing through a layer.
 */
#include "PointerScene.h"
#include "Rivulo/MouseTracking.h"
#include "UI/ClickableView.h"
#include "UI/FlatButton.h"
#include "UI/HoverButton.h"
#include "UI/ReactiveMouseTrackedButton.h"
#include "UI/SolidRoundedButton.h"
#include "kit/Layer.h"
#include "rx/DisposeBag.h"

#include <gtest/gtest.h>

using namespace velora;
using test::PointerScene;

namespace {

const QColor rest(10, 20, 30);
const QColor highlighted(200, 100, 50);

// Renders the button and samples its middle, well away from rounded corners. It relies on the
// button having no text, which could cover that pixel.
QColor fillOf(FlatButton& button)
{
    return button.grab().toImage().pixelColor(button.width() / 2, button.height() / 2);
}

} // namespace

TEST(FlatButton, ShowsItsHighlightedColoursOnlyWhileHoveredAndTracked)
{
    struct Case {
        const char* name;
        bool tracked;
        bool hovered;
        QColor expected;
    };
    const Case cases[] = {
        {"at rest, tracked", true, false, rest},
        {"hovered, tracked", true, true, highlighted},
        // Fails when hovering alone highlights.
        {"hovered, not tracked", false, true, rest},
        {"at rest, not tracked", false, false, rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerScene scene;
        auto* button = new FlatButton(QRect(100, 100, 120, 40), scene.content);
        button->setBackgroundColor(rest);
        button->setHighlightedBackgroundColor(highlighted);
        button->setCornerRadius(0);
        button->show();
        // Tracking is switched on or off before the pointer arrives, so the button already has its
        // setting when the hover begins.
        setTracked(*button, c.tracked);
        if (c.hovered)
            scene.moveTo(PointerScene::centre(*button));
        EXPECT_EQ(fillOf(*button), c.expected);
    }
}

TEST(FlatButton, LeavingOrUntrackingEndsTheHighlight)
{
    PointerScene scene;
    auto* button = new FlatButton(QRect(100, 100, 120, 40), scene.content);
    button->setBackgroundColor(rest);
    button->setHighlightedBackgroundColor(highlighted);
    button->show();
    setTracked(*button, true);
    scene.moveTo(PointerScene::centre(*button));
    ASSERT_EQ(fillOf(*button), highlighted);
    scene.moveTo(QPoint(20, 20));
    EXPECT_EQ(fillOf(*button), rest);

    // The pointer has to come back first, as the highlight ended when it left. It then stays put,
    // so only the end of tracking can account for the change below.
    scene.moveTo(PointerScene::centre(*button));
    ASSERT_EQ(fillOf(*button), highlighted);
    setTracked(*button, false);
    EXPECT_EQ(fillOf(*button), rest);
}

TEST(FlatButton, TapsOncePerClick)
{
    PointerScene scene;
    auto* button = new FlatButton(QRect(100, 100, 120, 40), scene.content);
    button->show();
    int taps = 0;
    // Declared after the counter that the handler captures by reference, so it is destroyed before
    // it.
    rx::DisposeBag bag;
    button->tap().subscribe([&](const rx::Unit&) { ++taps; }).disposed(bag);
    scene.click(PointerScene::centre(*button));
    scene.press(PointerScene::centre(*button));
    scene.release(QPoint(20, 20));   // dragged off: no tap
    EXPECT_EQ(taps, 1);
}

TEST(ReactiveMouseTrackedButton, ReportsPressesAndHowEachReleaseEnded)
{
    using Kind = ReactiveMouseTrackedButton::MouseUpEvent;
    struct Case {
        const char* name;
        QPoint press;
        QPoint release;
        QStringList expected;
    };
    // The button covers x 100 to 219 and y 100 to 139, so the first point lies in it and the
    // second well outside.
    const QPoint inside(150, 120);
    const QPoint elsewhere(20, 20);
    // The order of the strings counts: "up inside" precedes the summary of the release. A press
    // that began elsewhere yields no release event, even though the button hears of the press
    // itself.
    const Case cases[] = {
        {"released inside", inside, inside, {"down inside", "up inside", "released inside"}},
        {"released outside", inside, elsewhere, {"down inside", "released outside"}},
        {"pressed elsewhere", elsewhere, elsewhere, {"down outside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerScene scene;
        auto* button = new ReactiveMouseTrackedButton(scene.content);
        button->setGeometry(100, 100, 120, 40);
        button->show();
        QStringList events;
        rx::DisposeBag bag;
        button->mouseDownOutside().subscribe([&](const kit::Event& e) {
            events << "down outside";
            EXPECT_EQ(e.type, kit::Event::LeftMouseDown);
            EXPECT_EQ(e.locationInWindow, QPointF(c.press));
        }).disposed(bag);
        button->mouseDownInside().subscribe([&](const kit::Event& e) {
            events << "down inside";
            EXPECT_EQ(e.locationInWindow, QPointF(c.press));
        }).disposed(bag);
        button->mouseUpInside().subscribe([&](const kit::Event& e) {
            events << "up inside";
            EXPECT_EQ(e.type, kit::Event::LeftMouseUp);
        }).disposed(bag);
        button->mouseUpEvent().subscribe([&](Kind kind) {
            events << (kind == Kind::releasedInside ? "released inside" : "released outside");
        }).disposed(bag);
        scene.moveTo(c.press);
        scene.press(c.press);
        // The pointer travels before the release, as in a real drag, so the button can notice that
        // it was left.
        scene.moveTo(c.release);
        scene.release(c.release);
        EXPECT_EQ(events, c.expected);
    }
}

TEST(ClickableViews, ClickOnlyWhenPressedAndReleasedOverThem)
{
    struct Case {
        const char* name;
        QPoint release;
        int clicks;
    };
    const Case cases[] = {{"released over it", QPoint(150, 110), 1}, {"dragged off", QPoint(20, 20), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerScene scene;
        auto* view = new ClickableView(scene.content);
        view->setGeometry(100, 100, 100, 30);
        auto* link = new HoverButton(scene.content);
        link->setText(QStringLiteral("Photo by Ann"));
        link->setGeometry(100, 200, 100, 30);
        view->show();
        link->show();
        int viewClicks = 0;
        int linkClicks = 0;
        rx::DisposeBag bag;
        view->click().subscribe([&](const rx::Unit&) { ++viewClicks; }).disposed(bag);
        link->click().subscribe([&](const rx::Unit&) { ++linkClicks; }).disposed(bag);
        // The view covers y 100 to 129 and the link y 200 to 229, so the two presses, 100 apart,
        // each land on one of them.
        scene.press(QPoint(150, 110));
        scene.release(c.release);
        scene.press(QPoint(150, 210));
        // For the click case the release moves down by the same 100, from (150, 110) to (150, 210)
        // on the link. When dragged off it stays at (20, 20), outside both.
        scene.release(c.release + QPoint(0, c.clicks ? 100 : 0));
        EXPECT_EQ(viewClicks, c.clicks);
        EXPECT_EQ(linkClicks, c.clicks);
    }
}

TEST(SolidRoundedButton, KeepsItsCentreWhenResizedThroughItsLayer)
{
    QWidget parent;
    auto* button = new SolidRoundedButton(&parent);
    button->setGeometry(100, 100, 80, 30);
    kit::Layer* layer = kit::Layer::of(*button);
    ASSERT_NE(layer, nullptr) << "layer-backed from the start";
    layer->setSize({40, 20});
    // The centre stays at (140, 115), from 100 + 80 / 2 and 100 + 30 / 2. Half of the new size
    // taken off gives 140 - 20 = 120 and 115 - 10 = 105, where a plain resize would have kept the
    // corner at (100, 100).
    EXPECT_EQ(button->geometry(), QRect(120, 105, 40, 20));
}
