/*
 * Checks accessor(), whose setters start animations on a widget, a layer or a constraint instead
 * of changing the value at once. A test calls a setter, moves the virtual clock with at(), and
 * reads the view or layer directly, because an accessor's getters only know what that same
 * accessor wrote. With an untouched context a change runs linearly for 600 ms, which explains the
 * times used here.
 */
#include "AnimationFixture.h"

#include "Animator/Accessor.h"
#include "animation/Engine.h"
#include "animation/SpringAnimation.h"
#include "kit/ViewAlpha.h"

#include <QPushButton>
#include <QWidget>

using namespace velora;
using namespace velora::animation;
using velora::test::AnimationTest;

namespace {

class AccessorTest : public AnimationTest {
protected:
    QWidget window;
    // Owned by window, its Qt parent, which deletes it.
    QWidget* view = new QWidget(&window);
};

} // namespace

TEST_F(AccessorTest, ReadsGiveWhatThisAccessorWroteOrTheDefault)
{
    kit::Layer::backing(*view);
    kit::setAlphaValue(*view, 0.7);
    // The view's real alpha is 0.7 here, but a new accessor has written nothing and so answers 0.
    EXPECT_EQ(accessor(*view).alphaValue(), 0);
    auto viewAccessor = accessor(*view);
    viewAccessor.setAlphaValue(0.5);
    EXPECT_EQ(viewAccessor.alphaValue(), 0.5);
    EXPECT_EQ(accessor(*view).alphaValue(), 0);

    viewAccessor.setPosition({3, 4});
    EXPECT_EQ(viewAccessor.position(), QPointF(3, 4));
    EXPECT_EQ(viewAccessor.scale(), QSizeF(0, 0));
    EXPECT_EQ(viewAccessor.backgroundColor(), QColor(Qt::transparent));
    EXPECT_TRUE(viewAccessor.isEnabled());
}

TEST_F(AccessorTest, AFadeToZeroHidesTheViewOnlyOnceItHasFinished)
{
    accessor(*view).setAlphaValue(0);
    // The nearest frame to half time: 304 is 19 · 16, and 1 − 304/600 is about 0.493.
    at(304);
    EXPECT_FALSE(view->isHidden());
    EXPECT_NEAR(kit::alphaValue(*view), 0.5, 0.01);
    at(600);
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(kit::alphaValue(*view), 0);

    // Shown before the fade in starts; a fade out stopped half way hides nothing.
    accessor(*view).setAlphaValue(1);
    EXPECT_FALSE(view->isHidden());
    at(900);
    accessor(*view).setAlphaValue(0);
    at(1000);
    // This replaces the fade out 100 ms after it began, so it never finishes and its hiding step
    // doesn't run.
    accessor(*view).setAlphaValue(0.5);
    at(3000);
    EXPECT_FALSE(view->isHidden());
    EXPECT_NEAR(kit::alphaValue(*view), 0.5, 1e-9);
}

TEST_F(AccessorTest, DisablingTakesEffectAtOnceAndFadesTheLayer)
{
    auto* button = new QPushButton(&window);
    kit::Layer& layer = kit::Layer::backing(*button);
    accessor(*button).setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    // No frame has run yet; only the enabled flag changes immediately.
    EXPECT_EQ(layer.opacity(), 1);
    at(600);
    EXPECT_DOUBLE_EQ(layer.opacity(), 0.5);
}

// A view's layer members run on its layer, with the view's animator context.
TEST_F(AccessorTest, AViewsLayerMembersRunOnItsLayerWithTheViewsContext)
{
    kit::Layer& layer = kit::Layer::backing(*view);
    pop_animator(*view).setContext({.animationType = AnimationType::spring});
    accessor(*view).setSize({40, 30});
    const auto running = animationForKey(layer, QString::fromLatin1(properties::layerSize));
    EXPECT_NE(std::dynamic_pointer_cast<SpringAnimation>(running), nullptr);
    // The animation is registered on the layer, so asking the view for its keys finds none.
    EXPECT_TRUE(animationKeys(*view).isEmpty());
    at(3000);
    EXPECT_EQ(view->size(), QSize(40, 30));
}

TEST_F(AccessorTest, LayersAndConstraintsAnimateThemselves)
{
    kit::ShapeLayer shape;
    kit::LayoutConstraint constraint;
    auto shapeAccessor = accessor(shape);
    shapeAccessor.setStrokeEnd(0.25);
    shapeAccessor.setAlphaValue(0.5);
    accessor(constraint).setConstraint(20);
    at(600);
    EXPECT_DOUBLE_EQ(shape.strokeEnd(), 0.25);
    EXPECT_DOUBLE_EQ(shape.opacity(), 0.5);
    EXPECT_DOUBLE_EQ(constraint.constant(), 20);
    // Never written through this accessor, so it reads as the default.
    EXPECT_EQ(shapeAccessor.strokeStart(), 0);
}

using AccessorDeathTest = AccessorTest;

TEST_F(AccessorDeathTest, LayerMembersOfAViewWithoutALayerAreFatal)
{
    // Unlike the tests above, this one never calls Layer::backing() for the view.
    EXPECT_DEATH(accessor(*view).setSize({1, 1}), "QWidget has no layer to animate");
}
