/*
 * Checks that animated properties reach the right place on views, windows and layers, and what
 * value they hold on the way. Tests of a property's end value use jump(), which applies it without
 * moving the clock; the spring and colour tests step through frames instead. The last test uses no
 * animation and checks how a layer maps its position, size, opacity and colour onto the view
 * behind it.
 */
#include "AnimationFixture.h"

#include "animation/BasicAnimation.h"
#include "animation/Engine.h"
#include "animation/Property.h"
#include "animation/SpringAnimation.h"
#include "kit/Layer.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

using namespace velora;
using namespace velora::animation;
using velora::test::AnimationTest;

namespace {

constexpr char kKey[] = "property";

class Properties : public AnimationTest {
protected:
    // Sets a property through the whole animation path but without a visible course: the duration
    // is zero, and advancing by nothing lets the scheduler run the work due now. Repeated calls on
    // one target share the same key.
    void jump(QObject& target, const char* property, Value to)
    {
        auto animation = std::make_shared<BasicAnimation>(property);
        animation->setToValue(std::move(to));
        animation->setDuration(Seconds(0));
        add(target, kKey, animation);
        scheduler->advanceBy({});
    }
};

} // namespace

TEST_F(Properties, AViewsAlphaIsTheWindowOpacityOnATopLevelAndAnOpacityEffectInside)
{
    QWidget window;
    auto* child = new QWidget(&window);
    auto* untouched = new QWidget(&window);
    jump(window, properties::viewAlpha, 0.4);
    jump(*child, properties::viewAlpha, 0.4);
    kit::setAlphaValue(*untouched, 1.0);

    // The window system may keep opacity in 256 steps, so the value is compared to within one
    // step.
    EXPECT_NEAR(window.windowOpacity(), 0.4, 1.0 / 255);
    // A top-level window must not get an effect as well, or the alpha would be applied twice.
    EXPECT_EQ(window.graphicsEffect(), nullptr);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*child), 0.4);
    // A view left at full alpha is drawn without an effect.
    EXPECT_EQ(untouched->graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*untouched), 1.0);
}

// The about window's spring: it grows with its top edge in place, and a second press turns it
// round from the frame reached.
TEST_F(Properties, AWindowFrameSpringTurnsRoundFromWhereItGotTo)
{
    kit::Window window(QRect(100, 100, 400, 360));
    const auto spring = [](double height) {
        auto animation = std::make_shared<SpringAnimation>(properties::windowFrame);
        animation->setToValue(QRectF(100, 100, 400, height));
        animation->setSpringBounciness(10);
        return animation;
    };
    add(window, "moreProductsAnimation", spring(515));
    at(96);
    const int reached = window.frame().height();
    EXPECT_GT(reached, 360);
    EXPECT_LT(reached, 515);

    // The same key makes this spring take the place of the running one, so the two do not pull the
    // frame in opposite directions.
    add(window, "moreProductsAnimation", spring(360));
    at(112);
    // One frame later the height is still close to the one reached. A restart from 360 or 515
    // would show as a jump.
    EXPECT_LT(std::abs(window.frame().height() - reached), 20);
    EXPECT_EQ(window.frame().topLeft(), QPoint(100, 100));
    at(3000);
    EXPECT_EQ(window.frame(), QRect(100, 100, 400, 360));
}

TEST_F(Properties, ColoursPassThroughTheirComponentsInBetween)
{
    kit::Layer layer;
    layer.setBackgroundColor(Qt::black);
    auto fade = std::make_shared<BasicAnimation>(properties::layerBackgroundColor);
    fade->setToValue(QColor(Qt::white));
    fade->setTimingFunction(TimingFunction::linear());
    fade->setDuration(std::chrono::milliseconds(320));
    add(layer, kKey, fade);
    at(160);
    // QColor keeps its components as 16-bit integers, so half-way is compared with a tolerance.
    EXPECT_NEAR(layer.backgroundColor().redF(), 0.5, 1e-3);
    EXPECT_NEAR(layer.backgroundColor().blueF(), 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(layer.backgroundColor().alphaF(), 1);
    at(320);
    EXPECT_EQ(layer.backgroundColor(), QColor(Qt::white));
}

TEST(Layer, AViewsLayerWorksThroughTheView)
{
    QWidget parent;
    auto* view = new QWidget(&parent);
    view->setGeometry(10, 20, 100, 50);
    // Being a child of the view does not make a layer its backing layer. Only backing() ties the
    // two, and a second call hands back the same layer.
    auto* unrelated = new kit::Layer(view);
    EXPECT_EQ(kit::Layer::of(*view), nullptr);
    kit::Layer& layer = kit::Layer::backing(*view);
    EXPECT_EQ(&kit::Layer::backing(*view), &layer);
    EXPECT_EQ(kit::Layer::of(*view), &layer);
    EXPECT_EQ(unrelated->view(), nullptr);

    // The position is the centre: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45. Moving it to 70
    // therefore puts the left edge at 20.
    EXPECT_EQ(layer.position(), QPointF(60, 45));
    layer.setPosition({70, 45});
    EXPECT_EQ(view->geometry(), QRect(20, 20, 100, 50));
    layer.setSize({50, 20});
    // A new size keeps the centre at (70, 45), so the left edge goes to 70 - 25 = 45 and the top
    // to 45 - 10 = 35.
    EXPECT_EQ(view->geometry(), QRect(45, 35, 50, 20));
    layer.setOpacity(0.25);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*view), 0.25);
    EXPECT_EQ(layer.backgroundColor(), QColor(Qt::transparent));
    layer.setBackgroundColor(Qt::red);
    // A plain child widget paints its palette's window colour only with autoFillBackground on, so
    // the layer must set both.
    EXPECT_TRUE(view->autoFillBackground());
    EXPECT_EQ(view->palette().color(QPalette::Window), QColor(Qt::red));

    layer.setScale({2, 2});
    layer.setRotation(M_PI / 2);
    // The top-left corner turns about the centre (25, 10), then doubles its distance from it.
    const QPointF corner = layer.transform().map(QPointF(0, 0));
    EXPECT_NEAR(corner.x(), 45, 1e-9);
    EXPECT_NEAR(corner.y(), -40, 1e-9);
}
